// Pictures of the object model (defined in the SDK header): one raster, and
// the ordered bag of rasters that carries one icon in several sizes.
#pragma once

#include "api/device_values.h"
#include "api/sdk/norv_core.h"
