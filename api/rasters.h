// Pictures of the object model: one raster, and the ordered bag of rasters
// that carries one icon in several sizes.
#pragma once

#include <cstdint>

#include "api/device_values.h"

namespace NorvCore {

struct IRaster : IUnknown {
    static constexpr IID iid = make_guid("{FA9E10DC-A09F-42CB-BEA9-D5B2CE5F1333}");
    using base = IUnknown;
    virtual HRESULT get_Size(IDevSize** out) = 0;
    virtual HRESULT get_BitPerPixel(int32_t* out) = 0;
    virtual HRESULT Clone(IRaster** out) = 0;
};

// "Set of rasters", numbered from 0 in the order they were added.
struct IRasterBag : IUnknown {
    static constexpr IID iid = make_guid("{3DDD1409-0647-45B9-9043-CA497E42C486}");
    using base = IUnknown;
    virtual HRESULT get_Count(int32_t* out) = 0;
    virtual HRESULT get_Item(int32_t index, IRaster** out) = 0;
    virtual HRESULT Add(IRaster* raster) = 0;
};

_COM_SMARTPTR_TYPEDEF(IRaster);
_COM_SMARTPTR_TYPEDEF(IRasterBag);

}  // namespace NorvCore
