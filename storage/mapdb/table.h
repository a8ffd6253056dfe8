// VLTable: one table of the map database.  Its sub-file (entry of kind 1) is
// a container of field entries; each field's payload is a container of block
// entries in record order, all fields sharing one partition of the records
// into blocks; each block is a bit stream of the field's codec.  Beside it:
//   <name>.meta   description record:
//                   0  u32 total length L (these 4 bytes included, >= 28)
//                   4  16 bytes, not read
//                   20 u32 record count
//                   24 4 bytes, ignored
//                   28 caption, 8-bit text up to a zero byte (or the record's end)
//   <name>.spidx  spatial index: u32 N, then N rectangles (i32 x1, y1, x2, y2),
//                 one per block of the query (shape) field
// A table opens on first use and decodes a block when one of its values is
// asked for.  Values handed out stay valid until the table closes or the
// caller gives them back (release_values); blocks read only by the table
// itself (object ids for the OID index and the rectangle query) may be
// evicted whenever the decode budget runs short.  The budget grows with the
// bytes the table occupies in the file (mapdb_limits.h), so a damaged block
// that claims far more than its bits can hold fails with "Decoded blocks
// exceed the table's memory budget" instead of exhausting memory.  Records
// are addressed by object id through the OID index, or by block and row.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "geometry/geo_object.h"
#include "storage/mapdb/cash_entry.h"
#include "storage/mapdb/db_reader.h"
#include "storage/mapdb/oid_index.h"

class VLDatabase;

// Field types.
constexpr uint16_t kFieldInteger = 1;
constexpr uint16_t kFieldText = 2;
constexpr uint16_t kFieldShape = 4094;
constexpr uint16_t kFieldOid = 4095;

class VLTable {
public:
    VLTable(VLDatabase* database, const VLFileEntry& entry);
    ~VLTable();
    VLTable(const VLTable&) = delete;
    VLTable& operator=(const VLTable&) = delete;

    // Opens the table when it is not open; on failure it stays closed.
    void open();
    bool is_open() const { return fields_ != nullptr; }
    void close();

    const std::string& name() const { return name_; }
    const std::string& caption() const { return caption_; }

    uint32_t field_count();
    const VLFieldEntry& field(uint32_t position);
    // Position of the field whose alias (or name) equals text in any ASCII
    // letter case; -1 when there is none or the table cannot be opened.
    int field_index(const char* text, bool by_alias);
    // From the description record; 0 without one.
    uint32_t record_count();
    const std::vector<uint8_t>& description() const { return description_; }

    // The value of a record: a signed 32-bit value (types 1, 4095), a
    // zero-terminated text (type 2) or the GeoObject (type 4094, its oid set).
    // Null, with is_null set, for a null value or an OID the index does not
    // hold.  With check_rect, is_null tells whether the shape misses the
    // query rectangle.  The memory belongs to the table until it closes.
    const void* get_value(uint32_t oid, int field, bool* is_null, bool check_rect = false);
    bool decode_block(uint32_t block, uint32_t field);
    // The value of row `row` of a block (decoded when not cached): the cache
    // lookup of get_value without the OID index.
    const void* block_value(uint32_t block, uint32_t field, uint32_t row, bool* is_null);
    // The caller holds no value of this table any more: every decoded block
    // may be evicted again when the budget needs room.
    void release_values();
    // The object id of a record given by block and row (of the OID field, or
    // its position without one); false for a null id or a row that is not
    // there.  Reads without pinning anything.
    bool oid_at(uint32_t block, uint32_t row, uint32_t* oid);
    // Bytes the table may keep decoded at once, and what it keeps now.
    uint64_t decode_budget() const { return budget_; }
    uint64_t decoded_bytes() const { return cached_bytes_ + index_bytes_; }
    uint32_t block_count(uint32_t field);
    uint32_t block_record_count(uint32_t field, uint32_t block);

    int oid_field() const { return oid_field_; }
    int query_field() const { return query_field_; }
    VLOIdIndex* oid_index() const { return oid_index_.get(); }

    // Rectangle query: blocks whose rectangles meet the rectangle, records
    // whose shapes' bounds meet it (edges included), in block and row order.
    // field -1: the query field.
    void set_rect_query(const GeoRect& rect, int field);
    GeoObject* next_in_rect(uint32_t* oid, int field);
    GeoRect extent();
    // Throws when block's record count in field differs from the record
    // count of the same block of the object ids (a damaged block header).
    void check_block_rows(uint32_t field, uint32_t block);
    const std::vector<GeoRect>& block_rects() const { return block_rects_; }

private:
    struct field_blocks {
        std::unique_ptr<VLLimitedInputStream> window;
        std::unique_ptr<VLMiniBlockReader> blocks;
    };
    void open_steps();
    void read_description();
    void build_oid_index();
    void load_spatial_index();
    field_blocks& blocks_of(uint32_t field);
    const VLCashEntry* cached(uint32_t block, uint32_t field) const;
    // The value of a row through the cache; pinned blocks stay until released.
    const void* value_at(uint32_t block, uint32_t field, uint32_t row, bool pin);
    // Room left for one more block: the budget less what must stay.
    uint64_t room_for_block() const;
    void insert_block(std::unique_ptr<VLCashEntry> entry);
    void evict_to_budget(const VLCashEntry* keep);

    VLDatabase* database_;
    std::string name_;
    std::string caption_;
    int oid_field_ = -1;
    int query_field_ = -1;

    std::unique_ptr<VLLimitedInputStream> window_;
    std::unique_ptr<VLDBFieldReader> fields_;
    std::map<uint32_t, field_blocks> field_blocks_;
    std::vector<uint8_t> description_;
    std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<VLCashEntry>> cache_;
    std::unique_ptr<VLOIdIndex> oid_index_;
    uint64_t budget_ = 0;
    uint64_t cached_bytes_ = 0;
    uint64_t pinned_bytes_ = 0;
    uint64_t index_bytes_ = 0;
    uint64_t use_clock_ = 0;

    GeoRect query_rect_;
    int64_t current_block_ = -1;
    int64_t current_row_ = -1;
    std::vector<GeoRect> block_rects_;
    GeoRect extent_;
};
