// Indexes from map objects to the directory rows that describe them, and
// from streets to their map objects (key -> ascending list of values):
//   map_to_street    map object -> tbl_street rows
//   street_to_map    tbl_street row -> map objects drawing the street
//   map_to_building  map object -> tbl_building rows
//   map_to_addrelem  map object -> tbl_address_elem rows
//   map_to_district  map object -> tbl_district rows
//   map_to_jdstan    map object -> tbl_jdstan rows
//   map_to_station   map object of a bay -> tbl_station_name rows
// The first row stored under a map object is the one that describes it.
#pragma once

#include "data/index_table.h"
#include "data/table_catalogue.h"
#include "data/tbl_address_elem.h"
#include "data/tbl_district.h"
#include "data/tbl_station_name.h"
#include "data/tbl_street.h"

namespace NorvData {

NORV_DATA_INDEX(idx_map_to_street, map_to_street, tbl_street);
NORV_DATA_INDEX(idx_street_to_map, street_to_map, tbl_street);
NORV_DATA_INDEX(idx_map_to_building, map_to_building);
NORV_DATA_INDEX(idx_map_to_addrelem, map_to_addrelem, tbl_address_elem);
NORV_DATA_INDEX(idx_map_to_district, map_to_district, tbl_district);
NORV_DATA_INDEX(idx_map_to_jdstan, map_to_jdstan, tbl_jdstan);
NORV_DATA_INDEX(idx_map_to_station, map_to_station, tbl_station_name);

}  // namespace NorvData
