// Map points and rectangles of the object model: `IMapPoint` (a pair of
// doubles in map units) and `IMapRect` (two corner points), in writable and
// read-only forms, with the private interfaces through which the program
// reads its own objects without a round of COM calls.
//
// Map coordinates enter the engine as integers truncated toward zero
// (-0.7 becomes 0, 2.9 becomes 2); values beyond the 32-bit range are held
// at its ends and NaN becomes 0, so that no client value is undefined.
#pragma once

#include <cstdint>

#include "api/sdk/norv_core.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

namespace NorvUtil {

// An integer map point and a normalised integer map rectangle (minimum not
// above maximum), as the engine keeps them.
struct MapIntPoint {
    int32_t x = 0;
    int32_t y = 0;
};
struct MapIntRect {
    int32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

// A map coordinate truncated toward zero, held in the 32-bit range.
int32_t TruncateMapCoordinate(double value);

namespace Private {

struct IMapPointInternal : NorvCore::IMapPoint {
    static constexpr IID iid = make_guid("{CBD29132-220B-4F5C-8FEA-22782194388A}");
    using base = NorvCore::IMapPoint;
    virtual MapIntPoint GetGeoPoint() = 0;
    virtual double GetX() = 0;
    virtual double GetY() = 0;
};
_COM_SMARTPTR_TYPEDEF(IMapPointInternal);

struct IMapRectInternal : NorvCore::IMapRect {
    static constexpr IID iid = make_guid("{0ECCB96B-BF58-4C27-A315-39D4071DD983}");
    using base = NorvCore::IMapRect;
    virtual MapIntRect GetGeoRect() = 0;
};
_COM_SMARTPTR_TYPEDEF(IMapRectInternal);

}  // namespace Private

// New objects with one reference for the caller; they throw
// _com_error(E_OUTOFMEMORY) when the object cannot be made.  Read-only
// objects answer E_NOTIMPL to every setter and change nothing.
NorvCore::IMapPoint* MapPointFromXY(double x, double y);
NorvCore::IMapPoint* MapPointROFromXY(double x, double y);
// A rectangle over two new points (its Min and Max, live: changing them
// changes the rectangle); min and max are kept as given, not reordered.
NorvCore::IMapRect* MapRectFromXY(double min_x, double min_y, double max_x, double max_y);
NorvCore::IMapRect* MapRectROFromXY(double min_x, double min_y, double max_x, double max_y);

// The integer point of any implementation: our own through the private
// interface, a client's by reading Y, then X.  A null argument throws
// std::runtime_error "null pointer"; a failing getter _com_error.
MapIntPoint IntPointFromMapPoint(NorvCore::IMapPoint* point);
// The normalised integer rectangle of any implementation; a client's is read
// MaxY, MaxX, MinY, MinX.
MapIntRect IntRectFromMapRect(NorvCore::IMapRect* rect);

}  // namespace NorvUtil
