// Writer of the organisation directory's sections of the block "data"
// (readers: data/tbl_org.cpp, data/tbl_fil.cpp, data/rubric_tables.cpp,
// data/advertising_tables.cpp, data/org_indexes.h): the tables "org", "fil",
// "fil_phone", "rub1", "rub2", "rub3", "rub3_keyword", "org_rub", "fil_rub",
// "org_firstpage", the advertising and help tables, and the indexes
// "id_to_org", "map_to_org", "rub_to_org", "addrelem_to_fil",
// "fil_to_addrelem", "district_to_fil", "logo_to_fil" and "logoar_to_fil"
// (through the shared index_section).  The map objects of "map_to_org" come
// from the geography the branches are placed on.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "tools/citywriter/city_model.h"
#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/org_model.h"

namespace citywriter {

// Fixtures of damaged files: columns to leave out and columns whose section
// is given as raw bytes, each named "table.column".
struct org_section_edits {
    std::set<std::string> omit_columns;
    std::map<std::string, bytes> raw_columns;
};

// The sections in the order they are written.
named_sections org_sections(const org_model& m, const city_model& geo,
                            const section_options& options = {},
                            const org_section_edits& edits = {});

}  // namespace citywriter
