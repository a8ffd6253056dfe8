// Rectangles on the map in the object model: `IMapRect` (minimum and maximum
// corners in map units), defined in the SDK header.
#pragma once

#include "api/map_point.h"
#include "api/sdk/norv_core.h"
