// Bit writer of the map database codec blocks (reader: storage/mapdb/bit_reader.cpp).
// Bits fill each byte from its least significant bit up; a value of n bits
// goes least significant bit first.  finish() flushes the last partial byte.
#pragma once

#include <cstdint>

#include "tools/citywriter/packed_writer.h"

namespace citywriter {

class bit_writer {
public:
    void put_bits(uint64_t value, unsigned n);
    void put_bit(bool bit) { put_bits(bit ? 1 : 0, 1); }
    // Chunks of 5 bits, lowest first, each followed by a continuation bit.
    void put_variable(uint32_t value);
    // Whole bytes of 8 bits; the last byte holds the remaining bits.
    void put_bytes(const uint8_t* data, uint64_t nbits);
    uint64_t bit_count() const { return out_.size() * 8 + fill_; }
    // The bytes written, the last partial byte padded with 0 bits.
    bytes finish() const;

private:
    bytes out_;
    uint8_t current_ = 0;
    unsigned fill_ = 0;
};

// Bits up to the highest 1 bit; 1 for 0 and 1.
unsigned bit_length(uint64_t x);

}  // namespace citywriter
