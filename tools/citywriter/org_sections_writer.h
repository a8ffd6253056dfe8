// Writer of the organisation directory's sections of the block "data"
// (readers: data/org.cpp, data/fil.cpp, data/rubric.cpp, data/advertising.cpp,
// data/org_indexes.h): the tables "org", "fil", "fil_phone", "rub1", "rub2",
// "rub3", "rub3_keyword", "org_rub", "fil_rub", "org_firstpage", the
// advertising and help tables, and the indexes "id_to_org", "map_to_org",
// "rub_to_org", "addrelem_to_fil", "fil_to_addrelem", "district_to_fil",
// "logo_to_fil" and "logoar_to_fil".  The map objects of "map_to_org" come
// from the geography the branches are placed on.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/city_model.h"
#include "tools/citywriter/org_model.h"

namespace citywriter {

struct org_sections_options {
    uint32_t block_rows = 256;       // rows per column block
    uint32_t index_block_groups = 64;  // index groups per "xdir" block
    std::set<std::string> omit;      // sections not to write (or columns as "table.column")
};

void add_org_sections(block_directory_writer& data, const org_model& m, const city_model& geo,
                      const org_sections_options& options = {});

}  // namespace citywriter
