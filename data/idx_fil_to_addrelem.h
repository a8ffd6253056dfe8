// The index from a branch (tbl_fil row) to its address elements; it exists
// when "fil_to_addrelem", the branch tables and the address tables do.
#pragma once

#include "data/index_table.h"
#include "data/tbl_address_elem.h"
#include "data/tbl_fil.h"
#include "data/tbl_org.h"

namespace NorvData {

NORV_DATA_INDEX(idx_fil_to_addrelem, fil_to_addrelem, tbl_fil, tbl_address_elem);

}  // namespace NorvData
