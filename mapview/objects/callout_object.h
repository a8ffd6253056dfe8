// The public objects of a callout (ICallout with its events) and of its tabs
// (ICalloutTab).  A callout object made by the map object owns its callout
// until it is shown; once shown the map window owns it, and when the window
// closes it the object fires OnClose and keeps a copy, so that it still
// answers and can be shown again.  A callout object outliving its map window
// (or a shown callout the window deleted) answers E_FAIL.
#pragma once

#include <memory>

#include "api/sdk/norv_core.h"
#include "mapview/callouts/callout.h"

namespace NorvMap {

namespace Private {

// What the map object asks of a callout object.
struct ICalloutInternal : IUnknown {
    static constexpr IID iid = make_guid("{D509484F-FE79-401B-8D1F-3AA67AC2B17E}");
    using base = IUnknown;
    // Hands an owned callout to the view (null when there is none to hand).
    virtual VLCallout* AttachToView(IVLMapView* view) = 0;
    // Closes a shown callout; false when it is not on the map.
    virtual bool CloseOnMap() = 0;
    virtual VLCallout* GetShownCallout() = 0;
};
_COM_SMARTPTR_TYPEDEF(ICalloutInternal);

}  // namespace Private

// One reference for the caller.  `window_alive` is false (or gone) once the
// map window the callout belongs to has closed.
NorvCore::ICallout* MakeCalloutObject(std::unique_ptr<VLCallout> callout,
                                      std::weak_ptr<const bool> window_alive);

}  // namespace NorvMap
