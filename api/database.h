// The data of a city in the object model: rows, queries and the map
// features that rows can be.
#pragma once

#include <cstdint>

#include "api/map_point.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace NorvCore {

struct ILayer;
struct IMapRect;

// One row of a table or of a query's result.
struct IDataRow : IUnknown {
    static constexpr IID iid = make_guid("{40D7E429-A27C-4F7E-A748-369F7BC19259}");
    using base = IUnknown;
    virtual HRESULT get_Type(BSTR* out) = 0;
    virtual HRESULT get_Index(int32_t* out) = 0;
    virtual HRESULT get_Value(BSTR name, VARIANT* out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IDataRow);

// A search: criteria, then Execute (S_OK when rows were found), then the
// rows one by one from Fetch (S_FALSE and null when none is left).
struct IQuery : IUnknown {
    static constexpr IID iid = make_guid("{8FFA4E93-F2D8-4FE2-AAD2-59D7851EE92E}");
    using base = IUnknown;
    virtual HRESULT AddCriterion(BSTR name, VARIANT value) = 0;
    virtual HRESULT Execute() = 0;
    virtual HRESULT Fetch(IDataRow** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IQuery);

// A row that is an object of the map.
struct IFeature : IUnknown {
    static constexpr IID iid = make_guid("{668433F9-1DA3-4C2B-8D76-C3EF6AD9CABC}");
    using base = IUnknown;
    virtual HRESULT get_Layer(ILayer** out) = 0;
    virtual HRESULT get_CenterPoint(IMapPoint** out) = 0;
    virtual HRESULT get_BoundRect(IMapRect** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IFeature);

}  // namespace NorvCore

namespace NorvHidden {

// A feature as the program itself sees it: with the id of its map layer.
struct IFeaturePriv : NorvCore::IFeature {
    static constexpr IID iid = make_guid("{65E6521F-5A14-4124-AD36-8C86057CC6AF}");
    using base = NorvCore::IFeature;
    virtual HRESULT get_LayerId(int32_t* out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IFeaturePriv);

}  // namespace NorvHidden
