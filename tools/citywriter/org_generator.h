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

#include "tools/citywriter/city_model.h"
#include "tools/citywriter/org_model.h"

namespace citywriter {

struct org_params {
    uint32_t seed = 1;
    uint32_t orgs = 200;
    uint32_t branches = 320;
    uint32_t phones = 600;
    uint32_t rubrics = 60;  // level-3 rubrics
    bool pictures = true;   // banners, splashes and help files
};

// A directory in proportion to the geography: about one organisation per
// two addresses, 1.6 branches and 3 phones per organisation.
org_params org_params_for(const city_model& geo, uint32_t seed = 1);

// Branches are placed at the directory addresses of geo.
// Small banner-like pictures: horizontal bands of colours derived from seed.
bytes sample_gif(uint32_t width, uint32_t height, uint32_t seed);
bytes sample_bmp(uint32_t width, uint32_t height, uint32_t seed);

org_model generate_orgs(const city_model& geo, const org_params& params);

}  // namespace citywriter
