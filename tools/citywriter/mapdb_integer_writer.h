// Writer of the "Integer" codec blocks (reader: storage/mapdb/integer_compressor.cpp).
//
//   header bits: repeat, direct, reserved (0), fixed base (1 bit each), base (var5)
//   code table over symbol indexes
//   class table unless direct: count (var5), the classes ascending (var5 each)
//   per value: [repeat bit], unless it is 1: class code and extra bits
// A delta v has the class 4d + 2s + (v & 1) (e = v >> 1, s = v < 0,
// m = s ? ~e : e, d = significant bits of m) and the d - 1 bits of m below
// its highest bit.  The first value of a block never repeats.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/citywriter/mapdb_huffman_writer.h"

namespace citywriter {

constexpr int32_t kMapNullInteger = static_cast<int32_t>(0xEFFFFFFFu);
constexpr uint32_t kIntegerClasses = 124;

struct integer_options {
    bool repeat = false;
    bool direct = false;
    bool fixed_base = false;
    int32_t base = 0;
};

// The class of a delta and its extra bits (value and count).
uint32_t integer_class(int32_t delta, uint32_t* extra, unsigned* extra_bits);

// The value-by-value writer: start() writes the header and tables for all the
// values, write_one() then writes them one at a time in the same order.
class integer_stream_writer {
public:
    explicit integer_stream_writer(integer_options options = {}) : o_(options) {}
    void start(const std::vector<int32_t>& values, bit_writer& out);
    void write_one(int32_t value, bit_writer& out);

private:
    int32_t delta_of(int32_t value) const;

    integer_options o_;
    std::vector<uint32_t> symbol_of_class_;
    std::optional<huffman_code> code_;
    int32_t prev_ = 0;
    bool first_ = true;
};

// A whole block; a missing value is written as the null value.
bytes encode_integer_block(const std::vector<std::optional<int32_t>>& values,
                           const integer_options& options = {});

}  // namespace citywriter
