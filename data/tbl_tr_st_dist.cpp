/*
 * Gives sequential access to the walking links between stations: a scan yields the start, end and
 * weight of a row together from three columns moved by one cursor.
 */
#include "data/tbl_tr_st_dist.h"

#include <algorithm>

#include "data/column_kinds.h"
#include "data/row_cursor.h"

namespace NorvData {

using namespace columns;

class tbl_tr_st_dist::query_scan_tr : public tbl_tr_st_dist::i_query_scan_tr {
public:
    explicit query_scan_tr(const tbl_tr_st_dist& t) {
        from_ = scan_.add_column<idx_grp_uint>(t.from_, k16);
        to_ = scan_.add_column<sep_uint>(t.to_, k16);
        weight_ = scan_.add_column<sep_uint>(t.weight_, k16);
    }
    bool start() override { return scan_.start(); }
    bool next() override { return scan_.next(); }
    uint32_t from() override { return from_->value(); }
    uint32_t to() override { return to_->value(); }
    uint32_t weight() override { return weight_->value(); }

private:
    row_cursor scan_;
    qit_table_scan::data_field_base<uint32_t>*from_ = nullptr, *to_ = nullptr, *weight_ = nullptr;
};

// The cache is not kept, since a link is read from these three columns alone.
tbl_tr_st_dist::tbl_tr_st_dist(const block_directory& columns, table_cache*)
    : from_(column_directory(columns, "from")),
      to_(column_directory(columns, "to")),
      weight_(column_directory(columns, "weight")) {}

uint32_t tbl_tr_st_dist::size() const {
    // The longest column decides, so counts of 8, 8 and 7 give 8; a shorter column does not lower
    // the result.
    uint32_t n = 0;
    n = std::max(n, from_.row_count());
    n = std::max(n, to_.row_count());
    n = std::max(n, weight_.row_count());
    return n;
}

std::unique_ptr<tbl_tr_st_dist::i_query_scan_tr> tbl_tr_st_dist::new_query_scan_tr() const {
    return std::make_unique<query_scan_tr>(*this);
}

}  // namespace NorvData
