// Device points, sizes and rectangles of the object model (pixels or printer
// units, 32-bit), with the creators and converters the window code uses.
// Values are stored as given: a rectangle may have its minimum above its
// maximum.
#pragma once

#include <cstdint>

#include "api/sdk/norv_core.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/types/win32_types.h"

namespace NorvUtil {

// New writable objects with one reference for the caller; they throw
// _com_error(E_OUTOFMEMORY) when the object cannot be made.
NorvCore::IDevPoint* DevPointFromXY(int32_t x, int32_t y);
NorvCore::IDevPoint* DevPointFromPoint(const POINT& point);
NorvCore::IDevSize* DevSizeFromXY(int32_t width, int32_t height);
// A rectangle over two new points (its Min and Max).
NorvCore::IDevRect* DevRectFromXY(int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y);
NorvCore::IDevRect* DevRectFromRect(const RECT& rect);

// The plain values of any implementation (ours or a client's): the point
// reads Y, then X; the rectangle MaxY, MaxX, MinY, MinX, not normalised.
// A null argument throws std::runtime_error "null pointer"; a failing getter
// throws _com_error with its result.
POINT PointFromDevPoint(NorvCore::IDevPoint* point);
RECT RectFromDevRect(NorvCore::IDevRect* rect);

}  // namespace NorvUtil
