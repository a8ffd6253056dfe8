// City files with an organisation directory for the tests: the geography
// sections of a city model and the directory sections of an org model,
// edited (sections dropped or replaced) before the file is written.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "tests/data/city_fixture.h"
#include "tools/citywriter/org_model.h"
#include "tools/citywriter/org_sections_writer.h"

namespace org_test {

struct city_options {
    citywriter::section_options sections;
    citywriter::org_section_edits columns;  // "table.column" left out or given raw
    data_test::city_file::edit_fn edit;
};

std::unique_ptr<data_test::city_file> org_city(const citywriter::city_model& geo,
                                               const citywriter::org_model& m,
                                               const city_options& options = {});

// The hand-made city of org_fixture.h, with small blocks so that runs and
// groups are cut by block boundaries.
std::unique_ptr<data_test::city_file> fixture_city(const city_options& options = {});

}  // namespace org_test
