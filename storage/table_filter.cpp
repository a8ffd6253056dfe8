#include "storage/table_filter.h"

#include <algorithm>

namespace NorvData {

bool qit_table_filter::find_from(uint32_t row) {
    // No row at or past the end of an owned column can be accepted: its
    // filter or its accessor would fail there.  Stopping at that end keeps a
    // free filter that accepts every seek from walking on to 2^32.
    uint64_t limit = uint64_t(0xFFFFFFFFu) + 1;
    for (const field_scan_base& s : owned_) limit = std::min<uint64_t>(limit, s.end_row());
    uint64_t a = row;
    bool again = true;
    while (again) {
        again = false;
        for (field_filter_base* f : filters_) {
            if (a >= limit || !f->seek(static_cast<uint32_t>(a))) return false;
            int64_t m = f->match();
            if (m == 0) continue;
            if (m < 0) return false;
            // Every rejection moves forward, so the loop ends.
            a += static_cast<uint64_t>(m);
            // A free filter knows no end of the table: stop as soon as the
            // scanned columns cannot reach the row, instead of walking the
            // rest of the 32-bit row range one rejection at a time.
            if (!owned_.empty() && (a > 0xFFFFFFFFu || !qit_table_scan::seek(static_cast<uint32_t>(a))))
                return false;
            again = true;
            break;
        }
    }
    if (!qit_table_scan::seek(static_cast<uint32_t>(a))) return false;
    accepted_ = static_cast<uint32_t>(a);
    return true;
}

uint32_t qit_table_filter::current_row() const {
    return owned_.empty() ? accepted_ : owned_[0].current_row();
}

bool qit_table_filter::next(uint32_t n) {
    uint64_t a = uint64_t(current_row()) + n;
    return a <= 0xFFFFFFFFu && find_from(static_cast<uint32_t>(a));
}

bool qit_table_filter::find_first_free(uint32_t key) {
    if (!index_filter_ || !index_filter_->set_key(key)) return false;
    return find_from(index_filter_->current_row());
}

bool qit_table_filter::find_first_from(uint32_t row) {
    if (!index_filter_ || !index_filter_->set_start(row)) return false;
    return find_from(row);
}

}  // namespace NorvData
