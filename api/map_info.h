// The interfaces of map information: the controllers that fill the tabs of
// a map object's callout, the collection of them that the map keeps, and the
// information layers on which blocks (of plug-ins or of the program's own
// directories) mark map objects through the filler the layer gives them.
#pragma once

#include <cstdint>

#include "api/sdk/norv_core.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace NorvHidden {

// The program's own directories register their blocks as trusted: their
// placement codes need not lie in the range of plug-in layers.
struct IMapInfoLayerPriv : IUnknown {
    static constexpr IID iid = make_guid("{D2B5C6F0-3A7E-4C19-8E52-7F1A96B04D3C}");
    using base = IUnknown;
    virtual HRESULT RegisterTrusted(NorvCore::IMapInfoLayerBlock* block) = 0;
};
_COM_SMARTPTR_TYPEDEF(IMapInfoLayerPriv);

// What the program's own callout controllers do to a tab's document beyond
// ICalloutTab: put HTML at an element (placement: 0 its content, 1 at the
// start of its content, 2 after its last child, 3 the element itself,
// 4 before it, 5 after it).  S_FALSE when no element has the id.
struct ICalloutTabPriv : IUnknown {
    static constexpr IID iid = make_guid("{66491A2F-4254-4034-9AB7-69E8FAE5B023}");
    using base = IUnknown;
    virtual HRESULT SetElementHTML(BSTR id, int32_t placement, BSTR html) = 0;
};
_COM_SMARTPTR_TYPEDEF(ICalloutTabPriv);

}  // namespace NorvHidden

namespace Private {

// A filler that also marks and unmarks at a map point the block knows
// already (integer map coordinates), without looking the object up.
struct IMapInfoLayerFillerInternal : NorvCore::IMapInfoLayerFiller {
    static constexpr IID iid = make_guid("{4E8C1B27-D6A3-4F05-B9E1-2C7D30A5F618}");
    using base = NorvCore::IMapInfoLayerFiller;
    virtual HRESULT AddFeature(int32_t id, int32_t x, int32_t y) = 0;
    virtual HRESULT RemoveFeature(int32_t x, int32_t y) = 0;
};
_COM_SMARTPTR_TYPEDEF(IMapInfoLayerFillerInternal);

// The map's collection of controllers as the map window and the information
// layers use it: filling a callout for an object, and the controller whose
// tab the next filling shows first (it is reset after that filling).
struct IMapInfoControllersInternal : IUnknown {
    static constexpr IID iid = make_guid("{8F566A97-1FA2-4A6B-BD1E-040DC73B59B8}");
    using base = IUnknown;
    virtual bool FillCallout(NorvCore::IFeature* feature, NorvCore::ICallout* callout) = 0;
    virtual void SetPreferredController(NorvCore::IMapInfoController* controller) = 0;
};
_COM_SMARTPTR_TYPEDEF(IMapInfoControllersInternal);

}  // namespace Private
