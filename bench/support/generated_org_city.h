// The generated city of the organisation benchmarks: 60,000 addresses and
// 50,000 organisations (80,000 branches, 150,000 phones, 1,500 rubrics),
// seed 7, its geography and directory written to a temporary city file and
// opened.  The models stay for the benchmarks' peers.  Header only.
#pragma once

#include <memory>

#include "storage/base_file.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/org_generator.h"
#include "tools/citywriter/org_sections_writer.h"

namespace norv_bench {

struct generated_org_city {
    generated_org_city() {
        geo = citywriter::generate_city_model({.seed = 7, .addresses = 60000});
        dir = citywriter::generate_orgs(
            geo, {.seed = 7, .orgs = 50000, .branches = 80000, .phones = 150000, .rubrics = 1500});
        citywriter::block_directory_writer data;
        citywriter::add_sections(data, citywriter::geography_sections(geo));
        citywriter::add_sections(data, citywriter::org_sections(dir, geo));
        citywriter::city_file_writer w;
        w.blocks.add("data", data.finish());
        file = std::make_unique<norv_test::temp_file>(w.finish());
        base = std::make_unique<NorvData::base_file>(file->wpath());
    }

    citywriter::city_model geo;
    citywriter::org_model dir;
    std::unique_ptr<norv_test::temp_file> file;
    std::unique_ptr<NorvData::base_file> base;
};

}  // namespace norv_bench
