// Rectangles on the map in the object model: `IMapRect` (minimum and maximum
// corners in map units).
#pragma once

#include "api/map_point.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

namespace NorvCore {

// "rectangle on map"
struct IMapRect : IUnknown {
    static constexpr IID iid = make_guid("{043C6213-9958-4E96-A796-4A64959821C2}");
    using base = IUnknown;
    virtual HRESULT get_Min(IMapPoint** out) = 0;
    virtual HRESULT get_Max(IMapPoint** out) = 0;
    virtual HRESULT get_MinX(double* out) = 0;
    virtual HRESULT put_MinX(double value) = 0;
    virtual HRESULT get_MinY(double* out) = 0;
    virtual HRESULT put_MinY(double value) = 0;
    virtual HRESULT get_MaxX(double* out) = 0;
    virtual HRESULT put_MaxX(double value) = 0;
    virtual HRESULT get_MaxY(double* out) = 0;
    virtual HRESULT put_MaxY(double value) = 0;
    virtual HRESULT get_Width(double* out) = 0;
    virtual HRESULT get_Height(double* out) = 0;
    virtual HRESULT Set(double min_x, double min_y, double max_x, double max_y) = 0;
};
_COM_SMARTPTR_TYPEDEF(IMapRect);

}  // namespace NorvCore
