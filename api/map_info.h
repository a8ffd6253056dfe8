// The interfaces of map information: the controllers that fill the tabs of
// a map object's callout, the collection of them that the map keeps, and the
// information layers on which blocks (of plug-ins or of the program's own
// directories) mark map objects through the filler the layer gives them.
#pragma once

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace NorvCore {

// Defined with the map objects and callouts of the object model.
struct IFeature;
struct ICallout;
struct ICalloutTab;

// "Device Types"
enum DeviceType : int32_t {
    DeviceTypeWindow = 0,
    DeviceTypeOverview = 1,
    DeviceTypePrinter = 2,
};

// "IMapInfoController used to create and manage callout tabs"
struct IMapInfoController : IUnknown {
    static constexpr IID iid = make_guid("{85572ACF-7A31-445A-8322-7448DA5DE7D5}");
    using base = IUnknown;
    virtual HRESULT Check(IFeature* feature, VARIANT_BOOL* out) = 0;
    virtual HRESULT get_Title(BSTR* out) = 0;
    virtual HRESULT Fill(IFeature* feature, ICalloutTab* tab) = 0;
    virtual HRESULT OnTabAction(ICalloutTab* tab, BSTR action) = 0;
};

// "IMapInfoControllers interface provide IMapInfoController management"
struct IMapInfoControllers : IUnknown {
    static constexpr IID iid = make_guid("{CE996283-7EC6-470A-AD18-00783626402F}");
    using base = IUnknown;
    virtual HRESULT AddController(IMapInfoController* controller) = 0;
    virtual HRESULT RemoveController(IMapInfoController* controller) = 0;
};

// "IMapInfoLayerFiller interface provides possibility to fill data from
// IMapInfoLayerBlock": marks (adds) and unmarks (removes) map objects of the
// layer's data layer for the block it was given to.
struct IMapInfoLayerFiller : IUnknown {
    static constexpr IID iid = make_guid("{0256A9C3-D993-455A-BFE7-08C027007511}");
    using base = IUnknown;
    virtual HRESULT AddByID(int32_t id) = 0;
    virtual HRESULT AddByFeature(IFeature* feature) = 0;
    virtual HRESULT RemoveByID(int32_t id) = 0;
    virtual HRESULT RemoveByFeature(IFeature* feature) = 0;
    virtual HRESULT RemoveAll() = 0;
};

// "IMapInfoLayerBlock interface provides individual block for info layer"
struct IMapInfoLayerBlock : IUnknown {
    static constexpr IID iid = make_guid("{1A3ED061-E7F0-48E4-93FE-199A7D867FB4}");
    using base = IUnknown;
    virtual HRESULT SetFiller(IMapInfoLayerFiller* filler) = 0;
    virtual HRESULT get_MapInfoController(IMapInfoController** out) = 0;
    virtual HRESULT get_VisibleState(VARIANT_BOOL* out) = 0;
    virtual HRESULT put_VisibleState(VARIANT_BOOL value) = 0;
};

// "IMapInfoLayerBlockProp interface provides properties for individual info
// layer block"
struct IMapInfoLayerBlockProp : IUnknown {
    static constexpr IID iid = make_guid("{07B67917-D5C7-40AF-8417-25767A9E250A}");
    using base = IUnknown;
    virtual HRESULT CheckVisible(int32_t scale, DeviceType type, VARIANT_BOOL* out) = 0;
};

// "IMapInfolayer provides registration and unregistration of
// IMapInfoLayerBlock"
struct IMapInfoLayer : IUnknown {
    static constexpr IID iid = make_guid("{9557DC11-0B72-472D-9881-E8BE3B094BD8}");
    using base = IUnknown;
    virtual HRESULT Register(IMapInfoLayerBlock* block) = 0;
    virtual HRESULT Unregister(IMapInfoLayerBlock* block) = 0;
};

_COM_SMARTPTR_TYPEDEF(IMapInfoController);
_COM_SMARTPTR_TYPEDEF(IMapInfoControllers);
_COM_SMARTPTR_TYPEDEF(IMapInfoLayerFiller);
_COM_SMARTPTR_TYPEDEF(IMapInfoLayerBlock);
_COM_SMARTPTR_TYPEDEF(IMapInfoLayerBlockProp);
_COM_SMARTPTR_TYPEDEF(IMapInfoLayer);

}  // namespace NorvCore

namespace NorvHidden {

// The program's own directories register their blocks as trusted: their
// placement codes need not lie in the range of plug-in layers.
struct IMapInfoLayerPriv : IUnknown {
    static constexpr IID iid = make_guid("{D2B5C6F0-3A7E-4C19-8E52-7F1A96B04D3C}");
    using base = IUnknown;
    virtual HRESULT RegisterTrusted(NorvCore::IMapInfoLayerBlock* block) = 0;
};
_COM_SMARTPTR_TYPEDEF(IMapInfoLayerPriv);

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
