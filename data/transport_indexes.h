// Indexes of public transport (key -> ascending list of values):
//   station_to_map   station id -> map objects of its bays
//   mapbay_to_route  map object of a bay -> route ids serving it
//   segment_to_map   segment id -> map objects of the line pieces drawing it
#pragma once

#include "data/index_table.h"
#include "data/tbl_station_name.h"
#include "data/tbl_tr_route.h"
#include "data/tbl_tr_segment.h"

namespace NorvData {

NORV_DATA_INDEX(idx_station_to_map, station_to_map, tbl_station_name);
NORV_DATA_INDEX(idx_mapbay_to_route, mapbay_to_route, tbl_tr_route);
NORV_DATA_INDEX(idx_segment_to_map, segment_to_map, tbl_tr_segment);

}  // namespace NorvData
