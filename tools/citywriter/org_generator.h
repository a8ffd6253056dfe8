// Generator of a synthetic organisation directory over a generated geography:
// organisations with none, one or many branches, branches at real address
// elements (several addresses for some), phones and faxes with comments, web
// and e-mail, a three-level rubric tree with keywords and featured rubrics,
// rubrics set on organisations and on branches, advertising columns, banners
// and splash pictures (GIF and BMP), help-store rows and the first-page list.
// Deterministic for a given seed and geography.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/citywriter/org_model.h"

namespace citywriter {

// The part of the geography that branches are placed on.
struct org_geo_address {
    uint32_t row = 0;     // address element row
    uint32_t street = 0;  // street row
    uint32_t map_oid = 0;
    bool has_point = false;
    int32_t x = 0, y = 0;
    bool is_dir = true;
    uint32_t district = 0;  // district row, 0 = none
};

struct org_geography {
    std::vector<org_geo_address> addresses;  // in row order
};

struct org_params {
    uint32_t seed = 1;
    uint32_t orgs = 200;
    uint32_t branches = 320;
    uint32_t phones = 600;
    uint32_t rubrics = 60;  // level-3 rubrics
    bool pictures = true;   // banners, splashes and help files
};

org_model generate_orgs(const org_geography& geo, const org_params& params);

}  // namespace citywriter
