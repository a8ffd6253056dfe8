/*
 * Answers an organisation search by brute force over the writer's models, as a reference for the
 * indexed search. It first settles an address combined with an area, then gathers the branches
 * that a street or area allows, and last walks organisations and branches in row order, which
 * makes the result ascending. Row numbers are 1-based throughout, and 0 or an empty text means
 * that the criterion is not set.
 */
#include "org_search_oracle.h"

#include <algorithm>
#include <set>

#include "data/phone_filter.h"
#include "util/text.h"

namespace org_oracle {

using citywriter::city_model;
using citywriter::org_model;

bool area::contains(int32_t x, int32_t y) const {
    if (!circle) return minx <= x && x <= maxx && miny <= y && y <= maxy;
    if (x < cx - r || x > cx + r || y < cy - r || y > cy + r) return false;
    // The squares are taken in double: a distance of 50000 already gives 2500000000, too much for
    // int32_t. A point on the edge is inside.
    double dx = double(x) - cx, dy = double(y) - cy;
    return dx * dx + dy * dy <= double(r) * r;
}

namespace {

bool contains_text(const std::u16string& hay, const std::u16string& needle) {
    return unicore::text_find(hay, needle) >= 0;
}

bool has(const std::vector<uint32_t>& v, uint32_t x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// An address element that a spatial criterion can use: in the directory,
// with a map object and a point.
bool placed(const city_model::address_row& a) {
    return a.is_dir && a.map_oid != 0;
}

}  // namespace

std::vector<found> search(const org_model& m, const city_model& geo, const criteria& c) {
    std::vector<found> out;
    bool spatial_done = false;
    // The area is tested against the searched address itself. If that address fails, nothing is
    // found, even if a branch there has another address inside the area.
    if (c.address != 0 && c.spatial) {
        if (c.address > geo.addresses.size()) return out;
        const auto& a = geo.addresses[c.address - 1];
        if (a.map_oid == 0 || !c.spatial->contains(a.x, a.y)) return out;
        spatial_done = true;
    }
    // Branch rows allowed by the street and by the area, when they apply.
    std::optional<std::set<uint32_t>> street_rows, area_rows;
    auto addr_fils = m.addrelem_to_fil();
    // An address takes precedence: with one set, the street is ignored.
    if (c.address == 0 && c.street != 0) {
        // Created even if nothing gets inserted: an empty set refuses every branch, while an
        // absent one sets no limit.
        street_rows.emplace();
        for (uint32_t i = 0; i < geo.addresses.size(); ++i) {
            const auto& a = geo.addresses[i];
            if (a.street != c.street || !a.is_dir) continue;
            // Street and area must hold for the same address, not for two addresses of one branch.
            if (c.spatial && !(a.map_oid != 0 && c.spatial->contains(a.x, a.y))) continue;
            for (uint32_t f : addr_fils[i + 1]) street_rows->insert(f);
        }
        if (c.spatial) spatial_done = true;
    }
    // Reached with an area but neither street nor address.
    if (c.spatial && !spatial_done) {
        area_rows.emplace();
        for (uint32_t i = 0; i < geo.addresses.size(); ++i) {
            const auto& a = geo.addresses[i];
            if (placed(a) && c.spatial->contains(a.x, a.y))
                for (uint32_t f : addr_fils[i + 1]) area_rows->insert(f);
        }
    }
    std::optional<NorvData::phone_matcher> phone;
    if (!c.phone.empty()) phone.emplace(c.phone);
    auto rub_orgs = m.rub_to_org();

    // Name and organisation filters are absent here because they can be met without a branch.
    // Rubric is included, so organisation 7, which has rubric 1 but no branch, is not listed.
    bool branch_criteria = c.street || c.address || c.district || !c.phone.empty() ||
                           !c.web.empty() || !c.email.empty() || !c.eaddr.empty() ||
                           !c.fil_filters.empty() || c.spatial || c.rubric;
    for (uint32_t o = 1; o <= m.orgs.size(); ++o) {
        const auto& org = m.orgs[o - 1];
        if (c.rubric && !has(rub_orgs[c.rubric], o)) continue;
        if (!std::all_of(c.org_filters.begin(), c.org_filters.end(),
                         [o](const auto& f) { return f(o); }))
            continue;
        if (!c.name.empty() && !contains_text(org.name, c.name)) continue;
        found hit{o, {}};
        for (uint32_t f = 1; f <= m.branches.size(); ++f) {
            const auto& b = m.branches[f - 1];
            if (b.org != o) continue;
            if (branch_criteria) {
                if (c.address && !has(b.addresses, c.address)) continue;
                if (street_rows && !street_rows->count(f)) continue;
                if (area_rows && !area_rows->count(f)) continue;
                if (c.district && b.district != c.district) continue;
                // A rubric on the organisation admits all its branches; otherwise the branch must
                // carry it.
                if (c.rubric && !has(org.rubrics, c.rubric) && !has(b.rubrics, c.rubric)) continue;
                if (!std::all_of(c.fil_filters.begin(), c.fil_filters.end(),
                                 [f](const auto& ff) { return ff(f); }))
                    continue;
                // A text in eaddr replaces both web and email, which are then not looked at.
                if (!c.eaddr.empty()) {
                    if (!contains_text(b.http, c.eaddr) && !contains_text(b.mailto, c.eaddr))
                        continue;
                } else {
                    if (!c.web.empty() && !contains_text(b.http, c.web)) continue;
                    if (!c.email.empty() && !contains_text(b.mailto, c.email)) continue;
                }
                // One matching phone is enough; a branch without phones fails.
                if (phone && std::none_of(b.phones.begin(), b.phones.end(),
                                          [&](const auto& p) { return phone->matches(p.phone); }))
                    continue;
            }
            hit.fils.push_back(f);
        }
        if (branch_criteria && hit.fils.empty()) continue;
        out.push_back(std::move(hit));
    }
    return out;
}

// fil must be a valid 1-based row. Branch 2 of the hand-made city, with addresses 3 and 8, gets no
// point, because only address 3 is considered.
fil_place place_of(const org_model& m, const city_model& geo, uint32_t fil) {
    fil_place p;
    const auto& b = m.branches[fil - 1];
    if (b.addresses.empty()) return p;
    const auto& a = geo.addresses[b.addresses.front() - 1];
    p.map_oid = a.map_oid;
    if (a.map_oid != 0) {
        p.has_coords = true;
        p.x = a.x;
        p.y = a.y;
    }
    return p;
}

// The article wins over comments: organisation 4 has both and gives 1, while organisation 6 gives
// 2 through the comment of its branch.
int32_t ad_content_of(const org_model& m, uint32_t org) {
    const auto& o = m.orgs[org - 1];
    if (o.ad_file != 0) return 1;
    if (!o.ad_comment.empty()) return 2;
    for (const auto& b : m.branches)
        if (b.org == org && !b.ad_comment.empty()) return 2;
    return 0;
}

}  // namespace org_oracle
