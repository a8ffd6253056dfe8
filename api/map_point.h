// Map points of the object model: `IMapPoint` (a pair of doubles in map
// units) and the read-write `MapPoint` object made by `MapPointFromXY`.
#pragma once

#include "api/sdk/norv_core.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

namespace NorvUtil {

// A new read-write point holding (x, y), with one reference for the caller.
// Throws _com_error(E_OUTOFMEMORY) when the object cannot be made.
NorvCore::IMapPoint* MapPointFromXY(double x, double y);

}  // namespace NorvUtil
