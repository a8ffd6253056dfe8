// The public object of one of the map engine's selections (ISelection): its
// colour, its members as map features, adding and removing features.  The
// engine selection belongs to the map window's project; the map object
// detaches the selection objects when the window goes, and they answer
// E_FAIL from then on.
#pragma once

#include <cstdint>
#include <functional>

#include "api/sdk/norv_core.h"
#include "map/layers/selection.h"

namespace NorvMap {

// Makes the public feature of a map object (layer id, object id); null when
// none can be made.
using MapFeatureMaker = std::function<NorvCore::IDataRowPtr(int32_t layer_id, uint32_t object_id)>;

// One reference for the caller; null for a null selection.
NorvCore::ISelection* MakeSelectionObject(IVLSelection* selection, MapFeatureMaker maker);
// Lets go of the engine selection; objects not made here are left alone.
void DetachSelectionObject(NorvCore::ISelection* object);

}  // namespace NorvMap
