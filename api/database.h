// The data of a city in the object model: rows, queries and the map
// features that rows can be.
#pragma once

#include <cstdint>

#include "api/map_point.h"
#include "api/sdk/norv_core.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace NorvHidden {

// A feature as the program itself sees it: with the id of its map layer.
struct IFeaturePriv : NorvCore::IFeature {
    static constexpr IID iid = make_guid("{65E6521F-5A14-4124-AD36-8C86057CC6AF}");
    using base = NorvCore::IFeature;
    virtual HRESULT get_LayerId(int32_t* out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IFeaturePriv);

}  // namespace NorvHidden
