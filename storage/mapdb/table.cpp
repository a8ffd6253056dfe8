/*
 * Opens one table of a map database, decodes its blocks on demand and keeps them in a cache under
 * a memory budget. A lookup by OID goes through the index to a block and row, then to the cached
 * block, which is decoded first if absent. Pinned blocks, unpinned blocks and the index share the
 * budget: unpinned blocks make way, least recently used first, while pinned ones stay until
 * release_values or close. Opening sets the budget and the field reader before the index is built,
 * because building it may already decode blocks.
 */
#include "storage/mapdb/table.h"

#include <algorithm>
#include <cstring>

#include "storage/mapdb/compressor.h"
#include "storage/mapdb/database.h"
#include "storage/mapdb/mapdb_limits.h"
#include "storage/mapdb/shape_compressor.h"
#include "storage/mapdb/vl_exception.h"

namespace {

constexpr uint32_t kDescriptionFixedSize = 28;

// Reads exactly n bytes in bounded steps, so a damaged length cannot make us
// allocate far beyond the bytes that exist; false on a short read.
bool read_bounded(IDataInputStream& in, uint32_t n, std::vector<uint8_t>& out) {
    // Grows by at most 64 KiB ahead of the data: 150000 bytes are read as 65536, 65536 and 18928.
    // A length of 0 reads nothing and succeeds.
    out.clear();
    constexpr uint32_t kStep = 1u << 16;
    while (out.size() < n) {
        uint32_t step = std::min<uint32_t>(kStep, n - static_cast<uint32_t>(out.size()));
        std::size_t at = out.size();
        out.resize(at + step);
        if (in.read(out.data() + at, step) != step) return false;
    }
    return true;
}

}  // namespace

VLTable::VLTable(VLDatabase* database, const VLFileEntry& entry)
    : database_(database), name_(entry.name), caption_(entry.name) {}

VLTable::~VLTable() {
    close();
}

void VLTable::open() {
    if (!database_) throw vlcmp::VlException("Database not defened");
    if (fields_) return;
    // A failed step may leave fields_ set, and the test above would then take the table for open
    // on the next call. Closing first makes that call start again from the beginning.
    try {
        open_steps();
    } catch (...) {
        close();
        throw;
    }
}

void VLTable::open_steps() {
    window_ = database_->open_file(name_.c_str());
    if (!window_) throw vlcmp::VlException("Can not open file table: " + name_);
    // Example: a table of 1 MiB in the file may hold 16 + 128 = 144 MiB decoded.
    budget_ =
        vlcmp::kDecodeBudgetFloor + vlcmp::kDecodeBudgetPerStoredByte * uint64_t(window_->length());
    fields_ = std::make_unique<VLDBFieldReader>(*window_);
    query_field_ = -1;
    // The first shape field becomes the query field; -1 remains when the table has none.
    for (std::size_t i = 0; i < fields_->count(); ++i) {
        if (fields_->entry(i).type == kFieldShape) {
            query_field_ = static_cast<int>(i);
            break;
        }
    }
    read_description();
    build_oid_index();
}

void VLTable::read_description() {
    uint8_t header[kEntryHeaderSize];
    std::string meta = name_ + ".meta";
    std::unique_ptr<VLLimitedInputStream> w = database_->top_reader().open(meta.c_str(), header);
    if (!w) {
        // Without a description the record is all zeros, so record_count gives 0, and the caption
        // stays the table name set by the constructor.
        description_.assign(kDescriptionFixedSize, 0);
        return;
    }
    uint8_t lb[4];
    if (w->read(lb, 4) != 4) throw vlcmp::VlException("Table description record too short");
    uint32_t length =
        uint32_t(lb[0]) | uint32_t(lb[1]) << 8 | uint32_t(lb[2]) << 16 | uint32_t(lb[3]) << 24;
    if (length < kDescriptionFixedSize)
        throw vlcmp::VlException("Table description record too short");
    // The stored length counts its own four bytes, so the record is read again from its start. The
    // offsets used below and in record_count are therefore offsets from that start.
    w->seek(0, 0);
    if (!read_bounded(*w, length, description_))
        throw vlcmp::VlException("Table description record too short");
    // The caption ends at its zero byte, or at the end of the record.
    const char* c = reinterpret_cast<const char*>(description_.data()) + kDescriptionFixedSize;
    // A length of 33 leaves 5 bytes for the caption; a length of 28 leaves none, and the table
    // name stays in place.
    std::size_t room = length - kDescriptionFixedSize;
    if (room > 0) caption_.assign(c, strnlen(c, room));
}

uint32_t VLTable::record_count() {
    // The description is empty while the table is closed, and the count is then 0: this method
    // does not open the table. The count is stored lowest byte first, so E8 03 00 00 is 1000.
    if (description_.size() < 24) return 0;
    const uint8_t* p = description_.data() + 20;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Dependents go before what they were built on: the block readers before the field reader, and
// that before the window it reads from. Value pointers handed out earlier become invalid, pinned
// or not. The name stays, so the table can be opened again.
void VLTable::close() {
    cache_.clear();
    cached_bytes_ = pinned_bytes_ = index_bytes_ = 0;
    budget_ = 0;
    oid_index_.reset();
    field_blocks_.clear();
    fields_.reset();
    window_.reset();
    description_.clear();
    block_rects_.clear();
    extent_ = GeoRect();
    current_block_ = current_row_ = -1;
}

uint32_t VLTable::field_count() {
    open();
    return static_cast<uint32_t>(fields_->count());
}

const VLFieldEntry& VLTable::field(uint32_t position) {
    open();
    if (position >= fields_->count()) throw vlcmp::VlException("Illegal Filed index");
    return fields_->entry(position);
}

// A table that cannot be opened gives -1, just like an unknown name; exceptions of other types
// still pass through. If several fields match, the lowest position is returned.
int VLTable::field_index(const char* text, bool by_alias) {
    try {
        open();
    } catch (const vlcmp::VlException&) {
        return -1;
    }
    for (std::size_t i = 0; i < fields_->count(); ++i) {
        const VLFieldEntry& f = fields_->entry(i);
        if (vl_equal_ignoring_ascii_case(by_alias ? f.alias : f.name, text))
            return static_cast<int>(i);
    }
    return -1;
}

// Makes the block reader of a field on first use and keeps it until close. The window is stored
// beside the reader because the reader works on it. This does not open the table: on a closed one
// it throws.
VLTable::field_blocks& VLTable::blocks_of(uint32_t field) {
    auto it = field_blocks_.find(field);
    if (it != field_blocks_.end()) return it->second;
    if (!fields_) throw vlcmp::VlException("Illegal Filed index");
    field_blocks fb;
    fb.window = fields_->open(field);
    if (!fb.window) throw vlcmp::VlException("Illegal Filed index");
    fb.blocks = std::make_unique<VLMiniBlockReader>(*fb.window);
    return field_blocks_.emplace(field, std::move(fb)).first->second;
}

uint32_t VLTable::block_count(uint32_t field) {
    open();
    return static_cast<uint32_t>(blocks_of(field).blocks->count());
}

uint32_t VLTable::block_record_count(uint32_t field, uint32_t block) {
    field_blocks& fb = blocks_of(field);
    if (block >= fb.blocks->count()) return 0;
    return fb.blocks->entry(block).record_count;
}

// Decodes one block of one field into the cache. The stored counts are checked against the field
// type and limits first, then the part of the memory known in advance is held against the budget,
// and then the records are decoded in order. The entry enters the cache after the last record
// succeeds, so an exception leaves no half-filled block behind.
bool VLTable::decode_block(uint32_t block, uint32_t field) {
    // A block is decoded once while it stays in the cache.
    if (cached(block, field)) return true;
    field_blocks& fb = blocks_of(field);
    if (block >= fb.blocks->count()) throw vlcmp::VlException("Illegal block index");
    const VLMiniBlockEntry& be = fb.blocks->entry(block);
    const VLFieldEntry& fe = fields_->entry(field);
    std::unique_ptr<VLLimitedInputStream> w = fb.blocks->open(block);
    std::unique_ptr<VLCompressor> codec = VLCreateCompressor(fe.compressor.c_str(), fe.parameter);
    if (!codec) throw vlcmp::VlException("Illegal Compressor");
    // A shape codec makes objects, the others bytes, and integer fields are
    // read as 4 bytes per value: a codec must never meet another kind of field.
    bool shape_codec = std::strcmp(codec->name(), "Shape") == 0;
    bool integer_type = fe.type == kFieldInteger || fe.type == kFieldOid;
    if (shape_codec != (fe.type == kFieldShape) ||
        (integer_type && std::strcmp(codec->name(), "Integer") != 0))
        throw vlcmp::VlException("Compressor does not match the field type");
    uint32_t records = be.record_count;
    if (records > vlcmp::kMaxBlockRecords) throw vlcmp::VlException("Block too large");
    uint32_t claim = be.unpacked_size();
    // An integer block decodes to exactly 4 bytes a record; a text block to at
    // least the zero byte of each record.  Nothing is allocated from the claim
    // beyond what those rules and the budget allow.
    if (integer_type && claim != uint64_t(records) * 4)
        throw vlcmp::VlException("Block unpacked size does not match its records");
    if (!shape_codec && !integer_type && (claim > vlcmp::kMaxBlockValueBytes || claim < records))
        throw vlcmp::VlException("Block unpacked size does not match its records");

    // What the block takes beside its values: the offsets and, for shapes,
    // the object references.
    uint64_t fixed = (uint64_t(records) + 1) * sizeof(int32_t);
    if (shape_codec) fixed += uint64_t(records) * sizeof(std::unique_ptr<GeoObject>);
    if (integer_type) fixed += uint64_t(claim) + 1;
    uint64_t room = room_for_block();
    if (fixed > room) vl_over_budget();

    vlcmp::bit_reader in(w.get());
    // Detaches the reader on every way out, exceptions included. It is declared after the reader
    // and the stream, so it is destroyed before them.
    struct detach_on_exit {
        vlcmp::bit_reader& r;
        ~detach_on_exit() { r.detach(); }
    } detach{in};
    in.start(0);
    codec->read_tables(in);

    std::unique_ptr<VLCashEntry> entry;
    VLShapeCompressor* shapes = nullptr;
    if (shape_codec) {
        auto s = std::make_unique<VLCashEntryShape>();
        s->objects.resize(records);
        s->value_bytes = records * static_cast<uint32_t>(sizeof(GeoObject*));
        entry = std::move(s);
        shapes = static_cast<VLShapeCompressor*>(codec.get());
        // The subtraction cannot wrap, since fixed was found to be within room above.
        shapes->set_memory_limit(room - fixed);
    } else {
        entry = std::make_unique<VLCashEntry>();
        entry->value_bytes = claim;
        if (integer_type) entry->values.assign(std::size_t(claim) + 1, 0);
    }
    entry->block = block;
    entry->field = field;
    entry->record_count = records;
    // -1 marks a null value, so an entry counts as null until its record has been decoded.
    entry->offsets.assign(std::size_t(records) + 1, -1);

    uint32_t offset = 0;
    for (uint32_t i = 0; i < records; ++i) {
        bool is_null = false;
        uint32_t length = 0;
        bool ok;
        if (shape_codec) {
            auto obj = std::make_unique<GeoObject>();
            ok = codec->decode(obj.get(), 0, &length, &is_null);
            if (!is_null) static_cast<VLCashEntryShape&>(*entry).objects[i] = std::move(obj);
            // The codec's length is a serialized size, but an entry of this block is an object
            // reference. Using the reference size makes the offsets step evenly, over null records
            // too.
            length = static_cast<uint32_t>(sizeof(GeoObject*));
        } else if (integer_type) {
            ok = codec->decode(entry->values.data() + offset, claim - offset, &length, &is_null);
        } else {
            // Texts: the buffer grows with what is decoded, never from the
            // claim alone, within the claim and the budget.
            uint32_t room_for_value = std::min(claim - offset, vlcmp::kMaxTextValueBytes);
            std::vector<uint8_t>& v = entry->values;
            uint64_t need = uint64_t(offset) + room_for_value + 1;
            if (v.size() < need) {
                uint64_t grown =
                    std::max<uint64_t>(need, std::min<uint64_t>(uint64_t(claim) + 1, 2 * v.size()));
                if (fixed + grown > room) vl_over_budget();
                v.reserve(grown);
                v.resize(grown, 0);
            }
            ok = codec->decode(v.data() + offset, room_for_value, &length, &is_null);
        }
        if (!ok) throw vlcmp::VlException("Internal decompressor error");
        entry->offsets[i] = is_null ? -1 : static_cast<int32_t>(offset);
        offset += length;
    }
    if (!shape_codec && !integer_type) {
        // Keep what the values take, and the spare zero byte after them.
        entry->values.resize(std::size_t(offset) + 1);
        entry->values.shrink_to_fit();
    }
    // Capacities are counted rather than sizes, as they are what is really held and may be larger.
    // The later additions and subtractions in the cache totals use this same figure, so it must
    // not change once the block is inserted.
    entry->memory =
        entry->offsets.capacity() * sizeof(int32_t) + entry->values.capacity() +
        (shapes ? uint64_t(records) * sizeof(std::unique_ptr<GeoObject>) + shapes->memory_used()
                : 0);
    if (entry->memory > room) vl_over_budget();
    insert_block(std::move(entry));
    return true;
}

// Unpinned blocks are left out because they can be evicted. With a budget of 16 MiB, 10 pinned and
// 2 of index, a new block may take 4 MiB whatever else is cached.
uint64_t VLTable::room_for_block() const {
    uint64_t held = pinned_bytes_ + index_bytes_;
    return held >= budget_ ? 0 : budget_ - held;
}

// Expects a key that is not cached yet, which decode_block ensures; replacing an entry would leave
// the old one's bytes in the total. The new block may push others out but is itself kept, so
// value_at finds it right afterwards.
void VLTable::insert_block(std::unique_ptr<VLCashEntry> entry) {
    VLCashEntry* e = entry.get();
    e->last_use = ++use_clock_;
    cached_bytes_ += e->memory;
    cache_[{e->block, e->field}] = std::move(entry);
    evict_to_budget(e);
}

void VLTable::evict_to_budget(const VLCashEntry* keep) {
    // Least recently used first; pinned blocks and the one just made stay.
    while (cached_bytes_ + index_bytes_ > budget_) {
        auto victim = cache_.end();
        for (auto it = cache_.begin(); it != cache_.end(); ++it) {
            const VLCashEntry& e = *it->second;
            if (e.pinned || &e == keep) continue;
            if (victim == cache_.end() || e.last_use < victim->second->last_use) victim = it;
        }
        // What remains is pinned or is the block to keep, so the loop has to stop even if the
        // total is still above the budget.
        if (victim == cache_.end()) return;
        cached_bytes_ -= victim->second->memory;
        cache_.erase(victim);
    }
}

// Ends the life of pointers returned by block_value and get_value: their blocks may be evicted at
// once here or by any later decoding.
void VLTable::release_values() {
    for (auto& [key, e] : cache_) e->pinned = false;
    pinned_bytes_ = 0;
    evict_to_budget(nullptr);
}

const VLCashEntry* VLTable::cached(uint32_t block, uint32_t field) const {
    auto it = cache_.find({block, field});
    return it == cache_.end() ? nullptr : it->second.get();
}

const void* VLTable::value_at(uint32_t block, uint32_t field, uint32_t row, bool pin) {
    auto it = cache_.find({block, field});
    if (it == cache_.end()) {
        decode_block(block, field);
        it = cache_.find({block, field});
        if (it == cache_.end()) return nullptr;
    }
    VLCashEntry& e = *it->second;
    e.last_use = ++use_clock_;
    const void* v = e.value(row);
    // A block is added to the pinned total once, however many of its values are asked for. A null
    // value yields no pointer to protect, so it pins nothing.
    if (pin && v && !e.pinned) {
        e.pinned = true;
        pinned_bytes_ += e.memory;
    }
    return v;
}

const void* VLTable::block_value(uint32_t block, uint32_t field, uint32_t row, bool* is_null) {
    const void* v = value_at(block, field, row, true);
    if (is_null) *is_null = v == nullptr;
    return v;
}

// Without an OID field the answer comes from the index's running totals. With one it is read from
// the field itself and never from the index, which matters because TableOidIndex::oid_of calls
// back into this method.
bool VLTable::oid_at(uint32_t block, uint32_t row, uint32_t* oid) {
    if (oid_field_ < 0) {
        if (!oid_index_) return false;
        if (row >= oid_index_->count(block)) return false;
        *oid = oid_index_->oid_of(block, row);
        return true;
    }
    uint32_t f = static_cast<uint32_t>(oid_field_);
    if (block >= block_count(f) || row >= block_record_count(f, block)) return false;
    // No pin is needed, as the value is copied out before anything else can evict the block.
    const void* v = value_at(block, f, row, false);
    if (!v) return false;
    int32_t id;
    std::memcpy(&id, v, 4);
    *oid = static_cast<uint32_t>(id);
    return true;
}

const void* VLTable::get_value(uint32_t oid, int field, bool* is_null, bool check_rect) {
    bool dummy;
    if (!is_null) is_null = &dummy;
    *is_null = true;
    if (!is_open()) open();
    if (!is_open() || field < 0) return nullptr;
    uint32_t block = 0, row = 0;
    // An OID the index does not hold is absent, never some other record.
    if (!oid_index_->lookup(oid, &block, &row)) return nullptr;
    // The place was found through the OID field, or field 0 without one, and is used for another
    // field here. This relies on the fields being split into blocks at the same records.
    const void* v = block_value(block, static_cast<uint32_t>(field), row, nullptr);
    if (!v) return nullptr;
    *is_null = false;
    if (fields_->entry(field).type != kFieldShape) return v;
    auto* obj = const_cast<GeoObject*>(static_cast<const GeoObject*>(v));
    // Written into the cached object on each fetch, since the index knows the OID and the shape
    // codec does not set it.
    obj->oid = static_cast<int32_t>(oid);
    // The bounds of every part, text parts included, edges included.
    if (check_rect) *is_null = !obj->BoundsOverlap(query_rect_);
    return obj;
}

void VLTable::build_oid_index() {
    oid_field_ = -1;
    for (std::size_t i = 0; i < fields_->count(); ++i) {
        const VLFieldEntry& f = fields_->entry(i);
        if (f.type == kFieldOid || f.name == "OID") {
            oid_field_ = static_cast<int>(i);
            break;
        }
    }
    // With no OID field, field 0 supplies the record counts from which positions are numbered.
    field_blocks& fb = blocks_of(oid_field_ >= 0 ? static_cast<uint32_t>(oid_field_) : 0);
    if (oid_field_ < 0) {
        std::vector<uint32_t> counts;
        for (std::size_t i = 0; i < fb.blocks->count(); ++i)
            counts.push_back(fb.blocks->entry(i).record_count);
        oid_index_ = std::make_unique<SimpleOidIndex>(counts);
        index_bytes_ = counts.size() * sizeof(uint64_t);
        return;
    }
    // A field chosen by its name can have any type, and the loop below reads four bytes per value.
    uint16_t type = fields_->entry(oid_field_).type;
    if (type != kFieldInteger && type != kFieldOid)
        throw vlcmp::VlException("OID Field should be INT type");
    auto index = std::make_unique<TableOidIndex>(*this, static_cast<uint32_t>(oid_field_));
    uint32_t f = static_cast<uint32_t>(oid_field_);
    index_bytes_ = 0;
    for (uint32_t i = 0; i < fb.blocks->count(); ++i) {
        decode_block(i, f);
        // The pointer holds through the inner loop because the block just used is not evicted
        // before the call at the end of this pass.
        const VLCashEntry* e = cached(i, f);
        if (!e) throw vlcmp::VlException("Read OID index");
        for (uint32_t j = 0; j < e->record_count; ++j) {
            const void* v = e->value(j);
            // A row with a null OID gets no index entry and cannot be found by lookup.
            if (!v) continue;
            int32_t oid;
            std::memcpy(&oid, v, 4);
            index->add(static_cast<uint32_t>(oid), i, j);
        }
        // The index is held to the budget like the blocks it is built from,
        // which make way for it (they are read again when needed).
        index_bytes_ = index->memory();
        if (index_bytes_ > budget_) vl_over_budget();
        evict_to_budget(nullptr);
    }
    index->finish();
    // Measured again because finish drops duplicates and spare capacity.
    index_bytes_ = index->memory();
    oid_index_ = std::move(index);
}
