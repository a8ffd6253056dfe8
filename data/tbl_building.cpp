/*
 * Looks up, for a map object id, the texts of its building and its elev_min and elev_max values.
 * The texts go through an index table that turns the id into a building row, and two of them are
 * stored as ids that dictionary tables from the cache resolve. The second lookup filters directly
 * on the map_oid column, and its readers follow the scan, so find has to return true before they
 * are used.
 */
#include "data/tbl_building.h"

#include "data/column_kinds.h"

namespace NorvData {

using namespace columns;

tbl_building::tbl_building(const block_directory& columns, table_cache* cache)
    : cache_(cache),
      post_index_(column_directory(columns, "post_index")),
      purpose_(column_directory(columns, "purpose")),
      name_(column_directory(columns, "name")) {}

tbl_building::building_info tbl_building::info_by_map_oid(uint32_t map_oid) const {
    building_info info;
    auto* index = cache_->get<idx_map_to_building>();
    if (!index) return info;
    auto cursor = index->open_cursor();
    if (!cursor->seek(map_oid)) return info;
    qit_table_scan scan;
    auto* post = scan.add_column<grp_text>(post_index_, k32);
    auto* purpose = scan.add_column<sep_uint>(purpose_, k16);
    auto* name = scan.add_column<sep_uint>(name_, k16);
    // No text has been filled up to here, so a missing index, an unknown map object and an
    // unreadable row give the same empty record.
    if (!scan.seek(cursor->current_row())) return info;
    info.post_index = post->value_ref();
    // An id of 0 skips the dictionary, and a dictionary the cache does not supply leaves only this
    // text empty.
    if (uint32_t id = purpose->value(); id != 0)
        if (auto* purposes = cache_->get<tbl_bld_purpose>()) info.purpose = purposes->name(id);
    if (uint32_t id = name->value(); id != 0)
        if (auto* names = cache_->get<tbl_bld_name>()) info.name = names->name(id);
    return info;
}

class tbl_bld_info::query_info : public tbl_bld_info::i_query_info {
public:
    explicit query_info(const tbl_bld_info& t) {
        filter_.add_index_filter<qit_table_idxfilter::data_field_idxfilter<idx_sep_uint>>(
            t.map_oid_, k16);
        elev_min_ = filter_.add_column<grp_uint>(t.elev_min_, k16);
        if (t.elev_add_) elev_add_ = filter_.add_column<grp_uint>(*t.elev_add_, k16);
    }
    bool find(uint32_t map_oid) override {
        return map_oid != 0 && filter_.find_first_free(map_oid);
    }
    uint32_t elev_min() override { return elev_min_->value(); }
    uint32_t elev_max() override {
        // Added in 64 bits because two 32-bit values can wrap: 0xFFFFFFF0 plus 0x20 is
        // 0x100000010, which is returned as 0xFFFFFFFF.
        uint64_t max = uint64_t(elev_min_->value()) + (elev_add_ ? elev_add_->value() : 0);
        return max > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(max);
    }

private:
    qit_table_idxfilter filter_;
    qit_table_scan::data_field_base<uint32_t>* elev_min_ = nullptr;
    qit_table_scan::data_field_base<uint32_t>* elev_add_ = nullptr;
};

tbl_bld_info::tbl_bld_info(const block_directory& columns, table_cache*)
    : map_oid_(column_directory(columns, "map_oid")),
      elev_min_(column_directory(columns, "elev_min")) {
    if (const unicore::file_view* add = columns.find("elev_add"))
        elev_add_.emplace(block_directory(*add));
}

std::unique_ptr<tbl_bld_info::i_query_info> tbl_bld_info::new_query_info() const {
    return std::make_unique<query_info>(*this);
}

}  // namespace NorvData
