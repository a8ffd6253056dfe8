// The spatial index and the rectangle query of a map table.
#include "storage/mapdb/database.h"
#include "storage/mapdb/vl_exception.h"

namespace {

int32_t get_i32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

}  // namespace

void VLTable::load_spatial_index() {
    extent_ = GeoRect();
    block_rects_.clear();
    std::string spidx = name_ + ".spidx";
    std::unique_ptr<VLLimitedInputStream> w = database_->top_reader().open(spidx.c_str());
    if (!w) return;
    uint8_t b[16];
    if (w->read(b, 4) != 4) throw vlcmp::VlException("Spatial index truncated");
    uint32_t n = static_cast<uint32_t>(get_i32(b));
    // Rectangles are added as they are read, so a damaged count costs no more
    // than the bytes that are there.
    for (uint32_t i = 0; i < n; ++i) {
        if (w->read(b, 16) != 16) {
            block_rects_.clear();
            extent_ = GeoRect();
            throw vlcmp::VlException("Spatial index truncated");
        }
        GeoRect r(get_i32(b), get_i32(b + 4), get_i32(b + 8), get_i32(b + 12));
        extent_ = block_rects_.empty() ? r : GeoRectUnion(extent_, r);
        block_rects_.push_back(r);
    }
}

GeoRect VLTable::extent() {
    open();
    if (block_rects_.empty()) load_spatial_index();
    return extent_;
}

void VLTable::set_rect_query(const GeoRect& rect, int field) {
    open();
    if (field == -1) field = query_field_;
    if (field == -1) throw vlcmp::VlException("There is no shape field");
    if (field < 0 || static_cast<std::size_t>(field) >= fields_->count() ||
        fields_->entry(field).type != kFieldShape)
        throw vlcmp::VlException("Rect query field not a shape");
    query_rect_ = rect;
    query_field_ = field;
    if (block_rects_.empty()) load_spatial_index();
    current_block_ = -1;
    current_row_ = -1;
}

void VLTable::check_block_rows(uint32_t field, uint32_t block) {
    // The rows of a block are the same records in every field: a block whose
    // header claims more (or fewer) than the object ids' block is damaged,
    // and walking its claimed rows would visit up to 65,535 rows that are
    // not there in each of up to 65,536 blocks.
    uint32_t ref = oid_field_ >= 0 ? static_cast<uint32_t>(oid_field_) : 0;
    if (ref == field) return;
    if (block >= block_count(ref) ||
        block_record_count(field, block) != block_record_count(ref, block))
        throw vlcmp::VlException("Block record count does not match the table's");
}

GeoObject* VLTable::next_in_rect(uint32_t* oid, int field) {
    if (!is_open()) return nullptr;
    if (field == -1) field = query_field_;
    if (field < 0 || static_cast<std::size_t>(field) >= fields_->count() ||
        fields_->entry(field).type != kFieldShape)
        return nullptr;
    uint32_t f = static_cast<uint32_t>(field);
    int64_t n = static_cast<int64_t>(block_rects_.size());
    // Every record of a block whose rectangle meets the query, addressed by
    // block and row: a record without an object id is passed over, and one
    // whose id repeats an earlier record's still shows its own shape.
    for (;;) {
        if (current_block_ != -1 &&
            ++current_row_ >= block_record_count(f, static_cast<uint32_t>(current_block_)))
            current_row_ = -1;
        if (current_row_ == -1) {
            current_block_ = current_block_ == -1 ? 0 : current_block_ + 1;
            while (current_block_ < n && !block_rects_[current_block_].Intersects(query_rect_))
                ++current_block_;
            if (current_block_ >= n) {
                current_block_ = -1;
                return nullptr;
            }
            current_row_ = 0;
            check_block_rows(f, static_cast<uint32_t>(current_block_));
            if (block_record_count(f, static_cast<uint32_t>(current_block_)) == 0) continue;
        }
        uint32_t block = static_cast<uint32_t>(current_block_);
        uint32_t row = static_cast<uint32_t>(current_row_);
        uint32_t id = 0;
        if (!oid_at(block, row, &id)) continue;
        const void* v = value_at(block, f, row, true);
        if (!v) continue;
        auto* obj = const_cast<GeoObject*>(static_cast<const GeoObject*>(v));
        obj->oid = static_cast<int32_t>(id);
        // The object's bounds, which hold every part (text parts too), meet
        // the query rectangle, edges included.
        if (!obj->BoundsOverlap(query_rect_)) continue;
        if (oid) *oid = id;
        return obj;
    }
}
