// The public object of a layer of the city's map: its visibility, its
// table and its appearance ("Norv_Map_" and the table name as the tag, the
// layer's name as the caption).  The map object detaches it when the map
// window goes: it then answers E_FAIL.
#pragma once

#include <functional>

#include "api/sdk/norv_core.h"
#include "map/layers/map_layer.h"

namespace NorvMap {

// The city's database for the buildings layer's table; null when there is
// none.
using MapDatabaseSource = std::function<NorvCore::IDatabasePtr()>;

// One reference for the caller.
NorvCore::ILayer* MakeLayerObject(IVLMapLayer* layer, MapDatabaseSource database = {});
// Lets go of the engine layer; objects not made here are left alone.
void DetachLayerObject(NorvCore::ILayer* object);

}  // namespace NorvMap
