/*
 * Joins a city model and an organisation model into one city file, adding the directory sections
 * through the file's edit hook.
 */
#include "org_city.h"

#include "org_fixture.h"

namespace org_test {

std::unique_ptr<data_test::city_file> org_city(const citywriter::city_model& geo,
                                               const citywriter::org_model& m,
                                               const city_options& o) {
    auto edit = [&](citywriter::named_sections& s) {
        auto orgs = citywriter::org_sections(m, geo, o.sections, o.columns);
        s.insert(s.end(), orgs.begin(), orgs.end());
        // Runs last, so the caller can also drop or replace directory sections.
        if (o.edit) o.edit(s);
    };
    return std::make_unique<data_test::city_file>(geo, edit, o.sections);
}

std::unique_ptr<data_test::city_file> fixture_city(const city_options& options) {
    city_options o = options;
    // 256 rows counts as "not chosen" and becomes 3; other values are kept.
    if (o.sections.block_rows == 256) o.sections.block_rows = 3;
    if (o.sections.index_block_groups == 64) o.sections.index_block_groups = 2;
    return org_city(org_fixture::geography(), org_fixture::directory(), o);
}

}  // namespace org_test
