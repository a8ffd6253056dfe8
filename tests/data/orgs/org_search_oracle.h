// A plain reading of the organisation search over the writer's models: every
// organisation and branch is tested one by one against every criterion.  The
// tests compare tbl_org::list_by_params against it on generated cities.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/citywriter/city_model.h"
#include "tools/citywriter/org_model.h"

namespace org_oracle {

struct area {
    bool circle = false;
    int32_t minx = 0, miny = 0, maxx = 0, maxy = 0;  // rectangle
    int32_t cx = 0, cy = 0, r = 0;                   // circle
    bool contains(int32_t x, int32_t y) const;
};

struct criteria {
    uint32_t street = 0, address = 0, rubric = 0, district = 0;
    std::u16string name, phone, web, email, eaddr;
    std::optional<area> spatial;
    // Honest external filters: true accepts the row.
    std::vector<std::function<bool(uint32_t)>> org_filters, fil_filters;
};

struct found {
    uint32_t org = 0;
    std::vector<uint32_t> fils;
    bool operator==(const found&) const = default;
};

std::vector<found> search(const citywriter::org_model& m, const citywriter::city_model& geo,
                          const criteria& c);

// The listing fields of one branch: map object of its first address and
// whether that address has a point.
struct fil_place {
    uint32_t map_oid = 0;
    bool has_coords = false;
    int32_t x = 0, y = 0;
};
fil_place place_of(const citywriter::org_model& m, const citywriter::city_model& geo, uint32_t fil);

// ad_content of an organisation: 1 article, 2 comment (own or a branch's), 0.
int32_t ad_content_of(const citywriter::org_model& m, uint32_t org);

}  // namespace org_oracle
