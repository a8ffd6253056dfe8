// The last map extent of a city, kept between runs: four REG_DWORD values
// "MapXMin", "MapXMax", "MapYMin", "MapYMax" under the sub-key "map" of the
// city's settings key.  (Kept apart from the window code: the registry and
// window headers name the system error codes each in their own way.)
#pragma once

#include <string>

#include "geometry/geo_rect.h"

namespace NorvMap {

// The saved extent clamped into the full extent; false when the key or a
// value is missing.
bool LoadSavedExtent(const std::u16string& city_section, const GeoRect& full, GeoRect* out);
// Failures are ignored.
void SaveExtent(const std::u16string& city_section, const GeoRect& extent);

}  // namespace NorvMap
