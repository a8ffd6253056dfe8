// Map points of the object model: `IMapPoint` (a pair of doubles in map
// units) and the read-write `MapPoint` object made by `MapPointFromXY`.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

namespace NorvCore {

// "point on map"
struct IMapPoint : IUnknown {
    static constexpr IID iid = make_guid("{ED1C8860-8165-4DEA-B2F5-A22A1A047ECD}");
    using base = IUnknown;
    virtual HRESULT get_X(double* value) = 0;
    virtual HRESULT put_X(double value) = 0;
    virtual HRESULT get_Y(double* value) = 0;
    virtual HRESULT put_Y(double value) = 0;
    virtual HRESULT Set(double x, double y) = 0;
};
_COM_SMARTPTR_TYPEDEF(IMapPoint);

}  // namespace NorvCore

namespace NorvUtil {

// A new read-write point holding (x, y), with one reference for the caller.
// Throws _com_error(E_OUTOFMEMORY) when the object cannot be made.
NorvCore::IMapPoint* MapPointFromXY(double x, double y);

}  // namespace NorvUtil
