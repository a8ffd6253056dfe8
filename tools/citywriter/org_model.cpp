/*
 * Derives each index from the current rows whenever it is asked for and caches nothing, so a
 * change to the model shows in the next call. The methods append 1-based row numbers under a key
 * in whatever order they meet them, and normalised() then makes every list ascending and free of
 * duplicates.
 */
#include "tools/citywriter/org_model.h"

#include <algorithm>

namespace citywriter {

namespace {

// Sorts each value list and drops duplicates.
index_map normalised(index_map m) {
    // unique() drops only equal neighbours, so the sort must come first: 3, 1, 3 becomes 1, 3, 3
    // and then 1, 3.
    for (auto& [key, rows] : m) {
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    return m;
}

}  // namespace

index_map org_model::id_to_org() const {
    index_map m;
    for (uint32_t i = 0; i < orgs.size(); ++i) m[orgs[i].id].push_back(i + 1);
    return normalised(std::move(m));
}

index_map org_model::map_to_org(const city_model& geo) const {
    index_map m;
    for (const auto& b : branches)
        for (uint32_t a : b.addresses) {
            // A row number outside the address table counts as 0, just like an address without a
            // map object, and is skipped.
            uint32_t oid = a >= 1 && a <= geo.addresses.size() ? geo.addresses[a - 1].map_oid : 0;
            if (oid != 0) m[oid].push_back(b.org);
        }
    return normalised(std::move(m));
}

index_map org_model::rub_to_org() const {
    index_map m;
    for (uint32_t i = 0; i < orgs.size(); ++i)
        for (uint32_t r : orgs[i].rubrics) m[r].push_back(i + 1);
    // An organisation that has a rubric both itself and through branches is added several times
    // here and reduced to one entry at the end.
    for (const auto& b : branches)
        for (uint32_t r : b.rubrics) m[r].push_back(b.org);
    return normalised(std::move(m));
}

index_map org_model::addrelem_to_fil() const {
    index_map m;
    for (uint32_t i = 0; i < branches.size(); ++i)
        for (uint32_t a : branches[i].addresses) m[a].push_back(i + 1);
    return normalised(std::move(m));
}

index_map org_model::fil_to_addrelem() const {
    index_map m;
    // A branch without addresses gets no key at all, rather than a key with an empty list.
    for (uint32_t i = 0; i < branches.size(); ++i)
        if (!branches[i].addresses.empty()) m[i + 1] = branches[i].addresses;
    return normalised(std::move(m));
}

namespace {

// Branch rows keyed by one of their fields; 0 values are not indexed.
index_map branches_by(const std::vector<org_branch_entry>& branches,
                      uint32_t org_branch_entry::*field) {
    index_map m;
    for (uint32_t i = 0; i < branches.size(); ++i)
        if (branches[i].*field != 0) m[branches[i].*field].push_back(i + 1);
    return normalised(std::move(m));
}

}  // namespace

index_map org_model::district_to_fil() const {
    return branches_by(branches, &org_branch_entry::district);
}

index_map org_model::logo_to_fil() const {
    return branches_by(branches, &org_branch_entry::logo_oid);
}

index_map org_model::logoar_to_fil() const {
    return branches_by(branches, &org_branch_entry::logoar_oid);
}

}  // namespace citywriter
