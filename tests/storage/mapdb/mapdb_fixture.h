// Helpers of the map database tests: writer-made bytes opened as streams,
// databases and decoded blocks.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "storage/mapdb/bit_reader.h"
#include "storage/mapdb/compressor.h"
#include "storage/mapdb/database.h"
#include "storage/mapdb/vl_exception.h"
#include "util/utf8.h"
#include "tools/citywriter/mapdb_bit_writer.h"
#include "tools/citywriter/mapdb_table_writer.h"

namespace mapdb_test {

using citywriter::bytes;

// The message of the exception f throws ("" when it throws none).
inline std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const vlcmp::VlException& e) {
        return unicore::to_utf8(e.wide_message());
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A bit reader over bytes in memory.
struct bits_over {
    explicit bits_over(const bytes& b)
        : stream(std::make_unique<VLMemoryInputStream>(b)), reader(stream.get()) {
        reader.start(0);
    }
    ~bits_over() { reader.detach(); }
    std::unique_ptr<VLMemoryInputStream> stream;
    vlcmp::bit_reader reader;
};

// Decodes count values of a block with the named codec.
struct decoded_block {
    decoded_block(const bytes& block, const char* codec, int16_t param = 0)
        : bits(block), compressor(VLCreateCompressor(codec, param)) {
        compressor->read_tables(bits.reader);
    }
    int32_t next_int(bool* is_null = nullptr) {
        int32_t v;
        uint32_t len;
        bool n;
        compressor->decode(&v, 4, &len, &n);
        if (is_null) *is_null = n;
        return v;
    }
    std::string next_text(uint32_t capacity = 4096) {
        std::string buf(capacity, '\1');
        uint32_t len;
        bool n;
        compressor->decode(buf.data(), capacity, &len, &n);
        return std::string(buf.c_str());
    }
    std::unique_ptr<GeoObject> next_shape(bool* is_null = nullptr) {
        auto g = std::make_unique<GeoObject>();
        uint32_t len;
        bool n;
        compressor->decode(g.get(), 0, &len, &n);
        if (is_null) *is_null = n;
        return g;
    }
    bits_over bits;
    std::unique_ptr<VLCompressor> compressor;
};

// A database over writer-made bytes in memory.
inline std::unique_ptr<VLDatabase> open_bytes(const bytes& b) {
    auto db = std::make_unique<VLDatabase>();
    db->open_at(std::make_unique<VLMemoryInputStream>(b), 0);
    return db;
}

inline std::vector<std::optional<int32_t>> ints(std::initializer_list<int32_t> v) {
    return std::vector<std::optional<int32_t>>(v.begin(), v.end());
}

}  // namespace mapdb_test
