/*
 * Merges several row-proposing filters into one: seek moves each member to a row and notes which
 * are active, and match then takes the smallest answer among those.
 */
#include "storage/free_filters.h"

namespace NorvData {

bool srv_or_free_filter::seek(uint32_t a) {
    bool any = false;
    for (member& m : *members_) {
        m.active = m.filter->seek(a);
        // No early exit: match relies on a fresh flag for each member.
        any = any || m.active;
    }
    row_ = any ? a : 0;
    return any;
}

int64_t srv_or_free_filter::match() {
    // Row ids start at 1, so a recorded 0 names no row.
    if (row_ == 0) return -1;
    uint64_t best = ~uint64_t(0);
    for (member& m : *members_) {
        if (!m.active) continue;
        uint64_t r = static_cast<uint64_t>(m.filter->match());
        if (r < best) best = r;
        if (best == 0) break;
    }
    return best == ~uint64_t(0) ? -1 : static_cast<int64_t>(best);
}

}  // namespace NorvData
