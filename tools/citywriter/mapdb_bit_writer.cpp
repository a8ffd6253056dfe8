/*
 * Packs values of arbitrary bit width into bytes through one partly filled byte that carries over
 * between calls.
 */
#include "tools/citywriter/mapdb_bit_writer.h"

namespace citywriter {

// Splits the value at byte borders: with 6 bits filled, the 5-bit value 22 puts its low bits 10
// into this byte and 101 into the next.
void bit_writer::put_bits(uint64_t value, unsigned n) {
    while (n > 0) {
        unsigned c = 8 - fill_;
        if (c > n) c = n;
        current_ |= static_cast<uint8_t>((value & ((1u << c) - 1)) << fill_);
        fill_ += c;
        if (fill_ == 8) {
            out_.push_back(current_);
            current_ = 0;
            fill_ = 0;
        }
        value >>= c;
        n -= c;
    }
}

// 40 is written as 8 with a continuation bit of 1, then 1 with 0.
void bit_writer::put_variable(uint32_t value) {
    for (;;) {
        put_bits(value & 31, 5);
        bool more = value >= 32;
        put_bit(more);
        value >>= 5;
        if (!more) break;
    }
}

void bit_writer::put_bytes(const uint8_t* data, uint64_t nbits) {
    for (; nbits >= 8; nbits -= 8) put_bits(*data++, 8);
    if (nbits) put_bits(*data, static_cast<unsigned>(nbits));
}

bytes bit_writer::finish() const {
    bytes b = out_;
    if (fill_) b.push_back(current_);
    return b;
}

unsigned bit_length(uint64_t x) {
    unsigned n = 1;
    while (n < 64 && (x >> n)) ++n;
    return n;
}

}  // namespace citywriter
