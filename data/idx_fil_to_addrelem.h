// The index from a branch (tbl_fil row) to its address elements.  It exists
// when "fil_to_addrelem", "fil", "org" and the address tables are present;
// the branch tables are tested by their sections only, as every existence
// test is.
#pragma once

#include "data/index_table.h"
#include "data/tbl_address_elem.h"

namespace NorvData {

namespace presence {
// Stand-ins for existence tests only: the sections of the branch tables.
struct org {
    static constexpr const char* section_name = section::org;
};
struct fil {
    static constexpr const char* section_name = section::fil;
    using needs = table_list<org>;
};
}  // namespace presence

NORV_DATA_INDEX(idx_fil_to_addrelem, fil_to_addrelem, presence::fil, tbl_address_elem);

}  // namespace NorvData
