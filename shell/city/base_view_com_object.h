// The city view object: the object model's face of one city window
// (IBaseViewThread, IBaseViewFrame) and the source of its events
// (_IBaseViewFrameEvents).  It is linked to its context until the window
// has closed; afterwards every method answers E_FAIL (an out value cleared
// first) and never reaches the context again.  Main thread only.
#pragma once

#include "api/base_view.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"
#include "platform/com/module_lock.h"

namespace NorvShell {

class BaseViewThreadContext;

class BaseViewThreadCOMObject
    : public com_object<BaseViewThreadCOMObject, NorvCore::IBaseViewThread,
                        NorvCore::IBaseViewFrame, IConnectionPointContainer> {
public:
    // Throws std::runtime_error (with an empty text) for a null context.
    explicit BaseViewThreadCOMObject(BaseViewThreadContext* context);
    ~BaseViewThreadCOMObject() override;

    // IBaseViewThread
    HRESULT get_BaseReference(NorvCore::IBaseReference** out) override;
    HRESULT Activate(int32_t show_command) override;
    HRESULT ExecuteCommandLine(NorvCore::ICommandLine* command_line, VARIANT* result) override;
    HRESULT get_Factory(NorvCore::INorvObjectFactory** out) override;
    HRESULT get_PluginManager(NorvCore::IPluginManager** out) override;
    HRESULT get_Database(NorvCore::IDatabase** out) override;
    HRESULT get_Frame(NorvCore::IBaseViewFrame** out) override;

    // IBaseViewFrame
    HRESULT get_HWindow(OLE_HANDLE* out) override;
    HRESULT get_Map(NorvCore::IMap** out) override;
    HRESULT get_AcceleratorTable(NorvCore::IAcceleratorTable** out) override;
    HRESULT get_MainRibbonBar(NorvCore::IRibbonBar** out) override;
    HRESULT get_CustomPageCollection(NorvCore::ICustomPageCollection** out) override;
    HRESULT get_DirectoryCollection(NorvCore::IDirectoryCollection** out) override;
    HRESULT get_ExecContext(NorvCore::IContextBase** out) override;
    HRESULT get_ViewMode(NorvCore::BaseFrameViewMode* out) override;

    // IConnectionPointContainer: the one point of _IBaseViewFrameEvents.
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

    // The events, delivered to every sink in the order of advising.
    void FireOnActivate();
    void FireOnDeactivate();
    void FireOnBeforeViewModeChange(int32_t mode);
    void FireOnAfterViewModeChange(int32_t mode);

    void Unlink() { context_ = nullptr; }
    bool linked() const { return context_ != nullptr; }

private:
    void fire(DISPID id, const VARIANT* argument);

    module_lock module_;
    BaseViewThreadContext* context_;
    connection_point_set points_;
    NorvCore::INorvObjectFactoryPtr factory_;  // made on the first request
};

}  // namespace NorvShell
