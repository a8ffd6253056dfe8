#include "storage/mapdb/table.h"

#include <cstring>

#include "storage/mapdb/compressor.h"
#include "storage/mapdb/database.h"
#include "storage/mapdb/mapdb_limits.h"
#include "storage/mapdb/vl_exception.h"

namespace {

constexpr uint32_t kDescriptionFixedSize = 28;

// Reads exactly n bytes in bounded steps, so a damaged length cannot make us
// allocate far beyond the bytes that exist; false on a short read.
bool read_bounded(IDataInputStream& in, uint32_t n, std::vector<uint8_t>& out) {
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

VLTable::~VLTable() { close(); }

void VLTable::open() {
    if (!database_) throw vlcmp::VlException("Database not defened");
    if (fields_) return;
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
    fields_ = std::make_unique<VLDBFieldReader>(*window_);
    query_field_ = -1;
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
        description_.assign(kDescriptionFixedSize, 0);
        return;
    }
    uint8_t lb[4];
    if (w->read(lb, 4) != 4) throw vlcmp::VlException("Table description record too short");
    uint32_t length = uint32_t(lb[0]) | uint32_t(lb[1]) << 8 | uint32_t(lb[2]) << 16 |
                      uint32_t(lb[3]) << 24;
    if (length < kDescriptionFixedSize)
        throw vlcmp::VlException("Table description record too short");
    w->seek(0, 0);
    if (!read_bounded(*w, length, description_))
        throw vlcmp::VlException("Table description record too short");
    // The caption ends at its zero byte, or at the end of the record.
    const char* c = reinterpret_cast<const char*>(description_.data()) + kDescriptionFixedSize;
    std::size_t room = length - kDescriptionFixedSize;
    if (room > 0) caption_.assign(c, strnlen(c, room));
}

uint32_t VLTable::record_count() {
    if (description_.size() < 24) return 0;
    const uint8_t* p = description_.data() + 20;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void VLTable::close() {
    cache_.clear();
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

bool VLTable::decode_block(uint32_t block, uint32_t field) {
    // A block is decoded once: values handed out stay valid until the table closes.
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

    vlcmp::bit_reader in(w.get());
    struct detach_on_exit {
        vlcmp::bit_reader& r;
        ~detach_on_exit() { r.detach(); }
    } detach{in};
    in.start(0);
    codec->read_tables(in);

    std::unique_ptr<VLCashEntry> entry;
    if (shape_codec) {
        auto s = std::make_unique<VLCashEntryShape>();
        s->objects.resize(records);
        s->value_bytes = records * static_cast<uint32_t>(sizeof(GeoObject*));
        entry = std::move(s);
    } else {
        if (be.unpacked_size() > vlcmp::kMaxBlockValueBytes)
            throw vlcmp::VlException("Block too large");
        entry = std::make_unique<VLCashEntry>();
        entry->value_bytes = be.unpacked_size();
        entry->values.assign(std::size_t(entry->value_bytes) + 1, 0);
    }
    entry->block = block;
    entry->field = field;
    entry->record_count = records;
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
            length = static_cast<uint32_t>(sizeof(GeoObject*));
        } else {
            ok = codec->decode(entry->values.data() + offset, entry->value_bytes - offset, &length,
                               &is_null);
        }
        if (!ok) throw vlcmp::VlException("Internal decompressor error");
        entry->offsets[i] = is_null ? -1 : static_cast<int32_t>(offset);
        offset += length;
    }
    cache_[{block, field}] = std::move(entry);
    return true;
}

const VLCashEntry* VLTable::cached(uint32_t block, uint32_t field) const {
    auto it = cache_.find({block, field});
    return it == cache_.end() ? nullptr : it->second.get();
}

const void* VLTable::block_value(uint32_t block, uint32_t field, uint32_t row, bool* is_null) {
    const VLCashEntry* e = cached(block, field);
    if (!e) {
        decode_block(block, field);
        e = cached(block, field);
    }
    const void* v = e ? e->value(row) : nullptr;
    if (is_null) *is_null = v == nullptr;
    return v;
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
    const void* v = block_value(block, static_cast<uint32_t>(field), row, nullptr);
    if (!v) return nullptr;
    *is_null = false;
    if (fields_->entry(field).type != kFieldShape) return v;
    auto* obj = const_cast<GeoObject*>(static_cast<const GeoObject*>(v));
    obj->oid = static_cast<int32_t>(oid);
    if (check_rect) *is_null = !obj->Intersects(query_rect_);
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
    field_blocks& fb = blocks_of(oid_field_ >= 0 ? static_cast<uint32_t>(oid_field_) : 0);
    if (oid_field_ < 0) {
        std::vector<uint32_t> counts;
        for (std::size_t i = 0; i < fb.blocks->count(); ++i)
            counts.push_back(fb.blocks->entry(i).record_count);
        oid_index_ = std::make_unique<SimpleOidIndex>(counts);
        return;
    }
    uint16_t type = fields_->entry(oid_field_).type;
    if (type != kFieldInteger && type != kFieldOid)
        throw vlcmp::VlException("OID Field should be INT type");
    auto index = std::make_unique<TableOidIndex>(*this, static_cast<uint32_t>(oid_field_));
    uint32_t f = static_cast<uint32_t>(oid_field_);
    for (uint32_t i = 0; i < fb.blocks->count(); ++i) {
        decode_block(i, f);
        const VLCashEntry* e = cached(i, f);
        if (!e) throw vlcmp::VlException("Read OID index");
        for (uint32_t j = 0; j < e->record_count; ++j) {
            const void* v = e->value(j);
            if (!v) continue;
            int32_t oid;
            std::memcpy(&oid, v, 4);
            index->add(static_cast<uint32_t>(oid), i, j);
        }
    }
    index->finish();
    oid_index_ = std::move(index);
}
