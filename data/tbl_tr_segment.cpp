/*
 * Reads route segments in two ways: a scan over the rows of the table, and a walk along one route
 * through the index on its route column. In the walk, select_route comes first, next moves along
 * the route, and start_map_objects opens the list of map objects for the segment reached. Segment
 * and map object have separate cursors, so stepping through the objects leaves the segment in
 * place.
 */
#include "data/tbl_tr_segment.h"

#include <algorithm>

#include "data/column_kinds.h"
#include "data/row_cursor.h"
#include "data/transport_indexes.h"

namespace NorvData {

using namespace columns;

class tbl_tr_segment::query_scan_tr : public tbl_tr_segment::i_query_scan_tr {
public:
    explicit query_scan_tr(const tbl_tr_segment& t) {
        route_ = scan_.add_column<idx_grp_uint>(t.route_, k16);
        endbay_ = scan_.add_column<sep_uint>(t.endbay_, k8);
        weight_std_ = scan_.add_column<sep_uint>(t.weight_std_, k16);
        weight_avg_ = scan_.add_column<sep_uint>(t.weight_avg_, k16);
    }
    bool start() override { return scan_.start(); }
    uint32_t row() const override { return scan_.row(); }
    bool next() override { return scan_.next(); }
    uint32_t route() override { return route_->value(); }
    uint32_t endbay() override { return endbay_->value(); }
    uint32_t weight_std() override { return weight_std_->value(); }
    uint32_t weight_avg() override { return weight_avg_->value(); }

private:
    row_cursor scan_;
    qit_table_scan::data_field_base<uint32_t>*route_ = nullptr, *endbay_ = nullptr,
    *weight_std_ = nullptr, *weight_avg_ = nullptr;
};

class tbl_tr_segment::query_route_segments : public tbl_tr_segment::i_query_route_segments {
public:
    explicit query_route_segments(const tbl_tr_segment& t) {
        route_ = filter_.add_index_filter<qit_table_idxfilter::data_field_idxfilter<idx_grp_uint>>(
            t.route_, k16);
        endbay_ = filter_.add_column<sep_uint>(t.endbay_, k8);
        if (auto* pieces = t.cache_->get<idx_segment_to_map>()) pieces_ = pieces->open_cursor();
    }
    bool select_route(uint32_t route_id) override {
        // Route 0 is refused without a lookup. selected_ records whether filter_ stands on a
        // segment; endbay, start_map_objects and next test it before they use the filter.
        selected_ = route_id != 0 && filter_.find_first_free(route_id);
        return selected_;
    }
    uint32_t endbay() override { return selected_ ? endbay_->value() : 0; }
    bool start_map_objects() override {
        // The row number of the segment is its id and the key in the index. Call this again after
        // each next, which does not move pieces_.
        return selected_ && pieces_ && pieces_->seek(route_->current_row());
    }
    // Meaningful only after start_map_objects or next_map_object has returned true.
    uint32_t map_object() const override { return pieces_ ? pieces_->current_row() : 0; }
    bool next_map_object() override { return pieces_ && pieces_->next(); }
    bool next() override {
        // Once the route is exhausted selected_ stays false, so further calls do not touch filter_
        // until select_route succeeds again.
        selected_ = selected_ && filter_.next(1);
        return selected_;
    }

private:
    qit_table_idxfilter filter_;
    qit_table_idxfilter::data_field_idxfilter<idx_grp_uint>* route_ = nullptr;
    qit_table_scan::data_field_base<uint32_t>* endbay_ = nullptr;
    std::unique_ptr<idx_cursor> pieces_;
    bool selected_ = false;
};

tbl_tr_segment::tbl_tr_segment(const block_directory& columns, table_cache* cache)
    : cache_(cache),
      route_(column_directory(columns, "route")),
      endbay_(column_directory(columns, "endbay")),
      weight_std_(column_directory(columns, "weight_std")),
      weight_avg_(column_directory(columns, "weight_avg")) {}

uint32_t tbl_tr_segment::size() const {
    // Takes the longest column: counts of 10, 10, 9 and 10 give 10.
    uint32_t n = 0;
    n = std::max(n, route_.row_count());
    n = std::max(n, endbay_.row_count());
    n = std::max(n, weight_std_.row_count());
    n = std::max(n, weight_avg_.row_count());
    return n;
}

std::unique_ptr<tbl_tr_segment::i_query_scan_tr> tbl_tr_segment::new_query_scan_tr() const {
    return std::make_unique<query_scan_tr>(*this);
}

std::unique_ptr<tbl_tr_segment::i_query_route_segments> tbl_tr_segment::new_query_route_segments()
    const {
    return std::make_unique<query_route_segments>(*this);
}

}  // namespace NorvData
