// The city view object: the object model's face of one city window
// (IBaseViewThread), linked to its context until the window has closed;
// afterwards every method answers E_FAIL.  Main thread only.
#pragma once

#include "api/base_view.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"

namespace NorvShell {

class BaseViewThreadContext;

class BaseViewThreadCOMObject
    : public com_object<BaseViewThreadCOMObject, NorvCore::IBaseViewThread> {
public:
    explicit BaseViewThreadCOMObject(BaseViewThreadContext* context) : context_(context) {}

    HRESULT get_BaseReference(NorvCore::IBaseReference** out) override;
    HRESULT Activate(int32_t show_command) override;
    HRESULT ExecuteCommandLine(NorvCore::ICommandLine* command_line, VARIANT* result) override;
    HRESULT get_Factory(NorvCore::INorvObjectFactory** out) override;
    HRESULT get_PluginManager(NorvCore::IPluginManager** out) override;
    HRESULT get_Database(NorvCore::IDatabase** out) override;
    HRESULT get_Frame(NorvCore::IBaseViewFrame** out) override;

    void Unlink() { context_ = nullptr; }
    bool linked() const { return context_ != nullptr; }

private:
    module_lock module_;
    BaseViewThreadContext* context_;
};

}  // namespace NorvShell
