/*
 * Turns the bits of a block back into 32-bit integers. read_tables has to run before the first
 * value, since it loads the code and class tables, clears the running value and keeps the reader
 * that next_value draws from. A value then goes from code symbol to class, from class to delta,
 * and from delta to a sum with the base or the previous value.
 */
#include "storage/mapdb/integer_compressor.h"

#include <cstring>

#include "storage/mapdb/vl_exception.h"

namespace {
[[noreturn]] void bad_class() { throw vlcmp::VlException("Integer class out of range"); }
}  // namespace

void VLIntegerCompressor::read_header_bits(vlcmp::bit_reader& in) {
    VLBaseHuffmanCompressor::read_header_bits(in);
    fixed_base = in.read_bit();
    base = static_cast<int32_t>(in.read_variable(5));
}

void VLIntegerCompressor::read_tables(vlcmp::bit_reader& in) {
    read_header_bits(in);
    tree_.load_table(in);
    classes_.clear();
    if (!direct) {
        uint32_t count = in.read_variable(5);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t c = in.read_variable(5);
            if (c >= kClassCount) bad_class();
            classes_.push_back(static_cast<uint8_t>(c));
        }
    }
    // Every symbol the code table can yield must name a class.
    if (!tree_.leaves_below(direct ? kClassCount : static_cast<uint32_t>(classes_.size())))
        bad_class();
    last_ = 0;
    in_ = &in;
}

int32_t VLIntegerCompressor::read_value(vlcmp::bit_reader& in) {
    uint32_t symbol = tree_.decode(in);
    uint32_t c = direct ? symbol : classes_[symbol];
    uint32_t d = c / 4;
    uint32_t m = 0;
    // Example: class 13 gives d = 3, so m is 4 plus two stored bits; with bits 01, m is 5, the
    // sign bit of the class is clear, and the result is 5 * 2 + 1 = 11. With d = 1, m is 1 and no
    // extra bits are read.
    if (d >= 1) m = (1u << (d - 1)) + (d >= 2 ? in.read_bits(d - 1) : 0);
    uint32_t e = (c & 2) ? ~m : m;
    return static_cast<int32_t>((e << 1) + (c & 1));
}

int32_t VLIntegerCompressor::from_delta(int32_t delta) const {
    // Summed as unsigned so that passing the 32-bit range wraps around rather than being undefined
    // signed overflow.
    uint32_t ref = static_cast<uint32_t>(fixed_base ? base : last_);
    return static_cast<int32_t>(ref + static_cast<uint32_t>(delta));
}

int32_t VLIntegerCompressor::next_value() {
    if (repeat && in_->read_bit()) return last_;
    last_ = from_delta(read_value(*in_));
    return last_;
}

bool VLIntegerCompressor::decode(void* output, uint32_t capacity, uint32_t* length,
                                 bool* is_null) {
    if (capacity < 4) vl_value_too_large();
    int32_t v = next_value();
    std::memcpy(output, &v, 4);
    if (length) *length = 4;
    if (is_null) *is_null = v == null_value;
    return true;
}
