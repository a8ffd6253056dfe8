// Writers of the geography and transport sections of the block "data"
// (readers: data/tbl_*.cpp and the indexes of data/geography_indexes.h and
// data/transport_indexes.h), from a city model.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/city_model.h"

namespace citywriter {

struct section_options {
    uint32_t block_rows = 256;         // rows per column block
    uint32_t index_block_groups = 64;  // groups per index block
};

// Sections by name, in the order they are written.
using named_sections = std::vector<std::pair<std::string, bytes>>;

// "city", "street", "address_elem", "building", "bld_purpose", "bld_name",
// "bld_info", "district", "jdstan" and the seven geography indexes.
named_sections geography_sections(const city_model& m, const section_options& options = {});

// "station_name", "tr_route", "tr_segment", "tr_st_dist", "station_to_map",
// "mapbay_to_route" and "segment_to_map".
named_sections transport_sections(const city_model& m, const section_options& options = {});

// Adds the sections to a block directory.
void add_sections(block_directory_writer& data, const named_sections& sections);

// The section of one index.
bytes index_section(const index_map& index, const section_options& options = {});

// The sections one at a time, for fixtures that leave some out or damage them.
bytes city_section(const city_model& m, const section_options& options = {});
bytes street_section(const city_model& m, const section_options& options = {});
bytes address_elem_section(const city_model& m, bool with_coordinates = true,
                           const section_options& options = {});
bytes building_section(const city_model& m, const section_options& options = {});
bytes bld_info_section(const city_model& m, bool with_elev_add = true,
                       const section_options& options = {});
bytes station_name_section(const city_model& m, const section_options& options = {});
bytes tr_route_section(const city_model& m, const section_options& options = {});
bytes tr_segment_section(const city_model& m, const section_options& options = {});
bytes tr_st_dist_section(const city_model& m, const section_options& options = {});

}  // namespace citywriter
