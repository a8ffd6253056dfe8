// Indexes of the organisation directory (key -> ascending row ids).
//
//   "id_to_org"        external organisation id  -> org rows
//   "map_to_org"       map object id             -> org rows present in it
//                      (count(map object id): the organisations in it)
//   "rub_to_org"       level-3 rubric row        -> org rows in that rubric
//   "addrelem_to_fil"  address element row       -> fil rows at that address
//   "district_to_fil"  district row              -> fil rows in that district
//   "logo_to_fil"      logo layer                -> fil rows shown on it
//   "logoar_to_fil"    logo layer over areas     -> fil rows shown on it
// ("fil_to_addrelem" is data/idx_fil_to_addrelem.h.)
#pragma once

#include "data/index_table.h"
#include "data/rubric_tables.h"
#include "data/tbl_address_elem.h"
#include "data/tbl_district.h"
#include "data/tbl_fil.h"
#include "data/tbl_org.h"

namespace NorvData {

NORV_DATA_INDEX(idx_id_to_org, id_to_org, tbl_org);
NORV_DATA_INDEX(idx_map_to_org, map_to_org, tbl_org);
NORV_DATA_INDEX(idx_rub_to_org, rub_to_org, tbl_rub3, tbl_org);
NORV_DATA_INDEX(idx_addrelem_to_fil, addrelem_to_fil, tbl_fil, tbl_address_elem);
NORV_DATA_INDEX(idx_district_to_fil, district_to_fil, tbl_fil, tbl_district);
NORV_DATA_INDEX(idx_logo_to_fil, logo_to_fil, tbl_fil);
NORV_DATA_INDEX(idx_logoar_to_fil, logoar_to_fil, tbl_fil);

}  // namespace NorvData
