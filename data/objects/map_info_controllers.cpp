/*
 * Keeps a use-counted list of controllers and lets those that accept a feature each add and fill
 * one tab in a callout. Every filled tab gets a handler advised on the tab's events; a click runs
 * from the sink through OnEvent to the controller's OnTabAction. The sink knows its handler only
 * weakly, so the references in routes_ are what keep handlers alive after the fill. A handler
 * leaves routes_ when its controller is removed, or at the next fill after its tab was destroyed.
 * A preferred controller must be set before the fill it is meant for.
 */
#include "data/objects/map_info_controllers.h"

#include <algorithm>
#include <stdexcept>

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/com_guard.h"
#include "platform/com/connection_point.h"

namespace NorvObjects {

namespace {

constexpr DISPID kOnAction = 1;
constexpr DISPID kOnDestroyed = 2;

}  // namespace

CalloutTabCOMObjectEventHandler::CalloutTabCOMObjectEventHandler()
    : self_(std::make_shared<CalloutTabCOMObjectEventHandler*>(this)) {
    std::weak_ptr<CalloutTabCOMObjectEventHandler*> cell = self_;
    sink_.Attach(dispatch_sink::create(
        NorvCore::DIID__ICalloutTabEvents,
        [cell](DISPID member, const std::vector<VARIANT*>& args, VARIANT*) -> HRESULT {
            std::shared_ptr<CalloutTabCOMObjectEventHandler*> alive = cell.lock();
            // The lock fails once the handler is gone; the null pointer covers the time while its
            // destructor is still running.
            if (!alive || !*alive) return S_OK;
            // Held for the event: the controller may remove itself meanwhile.
            Private::ICalloutTabEventIntPtr keep(*alive);
            return (*alive)->OnEvent(member, args);
        }));
}

CalloutTabCOMObjectEventHandler::~CalloutTabCOMObjectEventHandler() {
    *self_ = nullptr;
    // Comes after the cell is emptied, so an event raised during Unadvise returns S_OK instead of
    // taking a reference to an object already being destroyed.
    DetachTab();
    controller_.Release();
}

// Serves one tab at a time: the old subscription ends first, and the members are set only after
// Advise succeeds. A failure past the null check therefore leaves the handler detached, even if it
// had a tab before.
HRESULT CalloutTabCOMObjectEventHandler::AttachTab(NorvCore::ICalloutTab* tab) {
    if (!tab) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        DetachTab();
        _com_ptr_t<IConnectionPointContainer> container(tab);
        if (!container) return E_NOINTERFACE;
        IConnectionPoint* raw = nullptr;
        HRESULT hr = container->FindConnectionPoint(NorvCore::DIID__ICalloutTabEvents, &raw);
        if (FAILED(hr)) return hr;
        // The false adopts the reference FindConnectionPoint returned, so no second one is added.
        _com_ptr_t<IConnectionPoint> point(raw, false);
        if (!point) return E_FAIL;
        uint32_t cookie = 0;
        hr = point->Advise(sink_.GetInterfacePtr(), &cookie);
        if (FAILED(hr)) return hr;
        tab_ = tab;
        point_ = point;
        cookie_ = cookie;
        return hr;
    });
}

// May be called repeatedly: the cookie counts only while point_ is set. Releasing tab_ makes
// HasTab false, which marks the handler for DropDeadRoutes.
HRESULT CalloutTabCOMObjectEventHandler::DetachTab() {
    if (point_) {
        point_->Unadvise(cookie_);
        point_.Release();
    }
    cookie_ = 0;
    tab_.Release();
    return S_OK;
}

HRESULT CalloutTabCOMObjectEventHandler::SetController(NorvCore::IMapInfoController* controller) {
    controller_ = controller;
    return S_OK;
}

HRESULT CalloutTabCOMObjectEventHandler::OnEvent(DISPID member,
                                                const std::vector<VARIANT*>& args) {
    if (member == kOnDestroyed) return DetachTab();
    if (member != kOnAction) return DISP_E_MEMBERNOTFOUND;
    if (!controller_ || !tab_) return S_OK;
    try {
        // Stays null when the first argument is missing or not a string, and the controller is
        // called all the same. The string still belongs to the event's arguments and is not freed
        // here.
        BSTR action = nullptr;
        if (!args.empty() && args[0] && args[0]->vt == VT_BSTR) action = args[0]->bstrVal;
        // Held across the call: the handler's own references may be dropped.
        NorvCore::IMapInfoControllerPtr controller = controller_;
        NorvCore::ICalloutTabPtr tab = tab_;
        controller->OnTabAction(tab.GetInterfacePtr(), action);
    } catch (...) {
        // A controller's failure stays inside the link click.
    }
    return S_OK;
}

MapInfoControllersCOMObject* MapInfoControllersCOMObject::Create() {
    return static_cast<MapInfoControllersCOMObject*>(
        create<NorvCore::IMapInfoControllers>());
}

// The same pointer added twice keeps one entry with uses 2, so it takes two RemoveController calls
// to drop it.
HRESULT MapInfoControllersCOMObject::AddController(NorvCore::IMapInfoController* controller) {
    if (!controller) return E_INVALIDARG;
    try {
        for (Entry& e : controllers_) {
            if (e.controller.GetInterfacePtr() == controller) {
                ++e.uses;
                return S_OK;
            }
        }
        controllers_.push_back(Entry{1, NorvCore::IMapInfoControllerPtr(controller)});
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

// Takes back one use. Going from 2 to 1 leaves the controller registered for later fills, but the
// tabs it has filled so far are cut off in either case.
HRESULT MapInfoControllersCOMObject::RemoveController(NorvCore::IMapInfoController* controller) {
    try {
        auto it = std::find_if(controllers_.begin(), controllers_.end(), [&](const Entry& e) {
            return e.controller.GetInterfacePtr() == controller;
        });
        if (!controller || it == controllers_.end()) return E_INVALIDARG;
        // Held until the routes are cleared: the erase may drop the last reference.
        NorvCore::IMapInfoControllerPtr keep = it->controller;
        // Read before the erase, which makes the iterator invalid.
        const bool gone = it->uses <= 1;
        if (gone)
            controllers_.erase(it);
        else
            --it->uses;
        // Tabs filled earlier by this controller no longer reach it.
        if (auto r = routes_.find(controller); r != routes_.end()) {
            // The list leaves the map before any tab is detached, so a call that comes back in
            // during DetachTab does not meet a half-cleared entry.
            std::vector<Private::ICalloutTabEventIntPtr> routes = std::move(r->second);
            routes_.erase(r);
            for (auto& route : routes)
                if (route) route->DetachTab();
        }
        // preferred_ owns no reference and is only compared; clearing it keeps a later object at
        // the same address from passing for the preferred one.
        if (gone && preferred_ == controller) preferred_ = nullptr;
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

void MapInfoControllersCOMObject::SetPreferredController(NorvCore::IMapInfoController* controller) {
    preferred_ = controller;
}

void MapInfoControllersCOMObject::DropDeadRoutes() {
    for (auto it = routes_.begin(); it != routes_.end();) {
        auto& list = it->second;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const Private::ICalloutTabEventIntPtr& r) {
                                      // The downcast holds because FillCallout is the one place
                                      // that adds routes, and it creates them as this class.
                                      return !r || !static_cast<CalloutTabCOMObjectEventHandler*>(
                                                         r.GetInterfacePtr())
                                                         ->HasTab();
                                  }),
                   list.end());
        it = list.empty() ? routes_.erase(it) : std::next(it);
    }
}

// Includes handlers whose tab was destroyed since the last fill, as they are dropped only when the
// next one starts.
std::size_t MapInfoControllersCOMObject::RouteCount(NorvCore::IMapInfoController* controller) const {
    auto it = routes_.find(controller);
    return it == routes_.end() ? 0 : it->second.size();
}

// Returns true only if the preferred controller filled a tab and the callout accepted it as
// active. One controller's failure does not stop the others.
bool MapInfoControllersCOMObject::FillCallout(NorvCore::IFeature* feature,
                                              NorvCore::ICallout* callout) {
    if (!feature) return false;
    // Routing objects of tabs that were destroyed since are of no use.
    try {
        DropDeadRoutes();
    } catch (...) {
    }
    NorvCore::ICalloutTabPtr active;
    // Taken before the loop, since a controller may change preferred_ while it fills.
    NorvCore::IMapInfoController* const preferred = preferred_;
    // A copy: a controller may add or remove controllers while it fills.
    std::vector<Entry> controllers;
    try {
        controllers = controllers_;
    } catch (...) {
        preferred_ = nullptr;
        return false;
    }
    for (const Entry& e : controllers) {
        NorvCore::IMapInfoController* controller = e.controller.GetInterfacePtr();
        if (!controller || !callout) continue;
        NorvCore::ICalloutTabPtr tab;
        try {
            VARIANT_BOOL accepted = VARIANT_FALSE;
            if (FAILED(controller->Check(feature, &accepted)) || !accepted) continue;
            BSTR title = nullptr;
            check_hresult(controller->get_Title(&title));
            NorvCore::ICalloutTab* raw = nullptr;
            HRESULT hr = callout->AddTab(title, &raw);
            // Freed before the result is checked, because check_hresult may throw past it.
            SysFreeString(title);
            check_hresult(hr);
            tab.Attach(raw);
            if (!tab) continue;
            // A controller may accept a feature and still have nothing to show; its tab is then
            // taken out again and gets no route.
            if (FAILED(controller->Fill(feature, tab.GetInterfacePtr()))) {
                VARIANT_BOOL removed = VARIANT_FALSE;
                callout->RemoveTab(tab.GetInterfacePtr(), &removed);
                continue;
            }
            Private::ICalloutTabEventIntPtr route(
                CalloutTabCOMObjectEventHandler::create<Private::ICalloutTabEventInt>(), false);
            // Set before AttachTab, so that an event arriving right after Advise already finds its
            // controller.
            check_hresult(route->SetController(controller));
            check_hresult(route->AttachTab(tab.GetInterfacePtr()));
            routes_[controller].push_back(route);
            if (controller == preferred) active = tab;
        } catch (...) {
            // This controller is skipped; a tab it filled stays in the callout.
        }
    }
    bool activated = false;
    if (active && callout) {
        try {
            activated = SUCCEEDED(callout->putref_ActiveTab(active.GetInterfacePtr()));
        } catch (...) {
        }
    }
    // The preference lasts for one fill, whether or not its tab was activated.
    preferred_ = nullptr;
    return activated;
}

}  // namespace NorvObjects
