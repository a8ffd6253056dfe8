// The map window's collection of map-information controllers: each
// controller that accepts an identified map object adds one tab to the
// object's callout, and the links clicked in that tab come back to it
// through a small routing object advised on the tab's events.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "api/map_info.h"
#include "api/sdk/norv_core.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch_sink.h"

namespace Private {

// The routing object of one filled tab: it holds the tab and the controller
// and passes the tab's link clicks on to the controller.
struct ICalloutTabEventInt : IUnknown {
    static constexpr IID iid = make_guid("{001C66A8-1B37-4EF5-9D0F-83272E30B2BF}");
    using base = IUnknown;
    virtual HRESULT AttachTab(NorvCore::ICalloutTab* tab) = 0;
    virtual HRESULT DetachTab() = 0;
    virtual HRESULT SetController(NorvCore::IMapInfoController* controller) = 0;
};
_COM_SMARTPTR_TYPEDEF(ICalloutTabEventInt);

}  // namespace Private

namespace NorvObjects {

class CalloutTabCOMObjectEventHandler
    : public com_object<CalloutTabCOMObjectEventHandler, Private::ICalloutTabEventInt> {
public:
    CalloutTabCOMObjectEventHandler();
    ~CalloutTabCOMObjectEventHandler() override;

    HRESULT AttachTab(NorvCore::ICalloutTab* tab) override;
    HRESULT DetachTab() override;
    HRESULT SetController(NorvCore::IMapInfoController* controller) override;

    // Whether the tab is still held (false once the tab was destroyed).
    bool HasTab() const { return static_cast<bool>(tab_); }

private:
    HRESULT OnEvent(DISPID member, const std::vector<VARIANT*>& args);

    NorvCore::IMapInfoControllerPtr controller_;
    NorvCore::ICalloutTabPtr tab_;
    _com_ptr_t<IConnectionPoint> point_;
    uint32_t cookie_ = 0;
    // The sink reaches this object through the cell, which the destructor
    // empties: an event still running on a snapshot of sinks never reaches
    // a freed handler.
    std::shared_ptr<CalloutTabCOMObjectEventHandler*> self_;
    _com_ptr_t<IDispatch> sink_;
};

class MapInfoControllersCOMObject
    : public com_object<MapInfoControllersCOMObject, NorvCore::IMapInfoControllers,
                        Private::IMapInfoControllersInternal> {
public:
    // A registry without controllers and without a preferred controller,
    // holding one reference for the caller.
    static MapInfoControllersCOMObject* Create();

    HRESULT AddController(NorvCore::IMapInfoController* controller) override;
    HRESULT RemoveController(NorvCore::IMapInfoController* controller) override;

    bool FillCallout(NorvCore::IFeature* feature, NorvCore::ICallout* callout) override;
    void SetPreferredController(NorvCore::IMapInfoController* controller) override;

    // The routing objects kept for a controller (for tests of the clean-up).
    std::size_t RouteCount(NorvCore::IMapInfoController* controller) const;

private:
    struct Entry {
        int uses = 0;
        NorvCore::IMapInfoControllerPtr controller;
    };

    void DropDeadRoutes();

    std::vector<Entry> controllers_;
    std::map<NorvCore::IMapInfoController*, std::vector<Private::ICalloutTabEventIntPtr>> routes_;
    NorvCore::IMapInfoController* preferred_ = nullptr;
};

}  // namespace NorvObjects
