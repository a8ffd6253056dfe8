// Bit reader of the codec blocks.
//
// Bits are taken from the least significant bit of each byte upward, bytes in
// stream order; a value of n bits is assembled least significant bit first.
// The stream is read in 65536-byte pieces.  Taking a bit beyond the end of
// the stream is an error, never a read of stale buffer bytes.
//
// Variable-length number with chunk width w (w = 5 everywhere): chunks of w
// bits, lowest first, each followed by a continuation bit (1 = more follow).
#pragma once

#include <cstdint>
#include <vector>

#include "storage/mapdb/data_stream.h"

namespace vlcmp {

class bit_reader {
public:
    static constexpr uint32_t kBufferSize = 65536;

    explicit bit_reader(IDataInputStream* stream);
    ~bit_reader();
    bit_reader(const bit_reader&) = delete;
    bit_reader& operator=(const bit_reader&) = delete;

    // Seeks the stream to offset and loads the first piece.
    void start(uint32_t offset);
    // n = 0 ... 32 bits; 0 bits give 0.
    uint32_t read_bits(unsigned n) {
        if (n <= 32 && pos_ + 8 <= len_) {
            uint64_t w;
            __builtin_memcpy(&w, buf_.data() + pos_, 8);
            w >>= bit_;
            uint32_t v = n == 32 ? static_cast<uint32_t>(w) : static_cast<uint32_t>(w & ((1ull << n) - 1));
            advance(n);
            return v;
        }
        return read_bits_slow(n);
    }
    uint32_t read_bit() { return read_bits(1); }
    // The next n (<= 32) bits without taking them, when the buffer surely holds
    // them; false otherwise (then the caller reads bit by bit).
    bool peek_bits(unsigned n, uint32_t& v) const {
        if (pos_ + 8 > len_) return false;
        uint64_t w;
        __builtin_memcpy(&w, buf_.data() + pos_, 8);
        v = static_cast<uint32_t>((w >> bit_) & ((1ull << n) - 1));
        return true;
    }
    // Takes n bits that peek_bits has shown to be present.
    void skip_bits(unsigned n) { advance(n); }
    // ceil(n / 8) bytes: whole bytes of 8 bits, the last one of the remaining bits.
    void read_bytes(uint8_t* dst, uint32_t nbits);
    // A variable-length number; one longer than 32 bits is an error.
    uint32_t read_variable(unsigned w = 5);
    // The stream, which the reader then forgets (releasing a reader that still
    // holds its stream closes that stream).
    IDataInputStream* detach();

private:
    void advance(unsigned n) {
        uint32_t b = bit_ + n;
        pos_ += b >> 3;
        bit_ = b & 7;
    }
    uint32_t read_bits_slow(unsigned n);
    bool load_next_piece();
    [[noreturn]] void past_end();

    IDataInputStream* stream_;
    std::vector<uint8_t> buf_;
    uint32_t base_ = 0;  // stream position of buf_[0]
    uint32_t len_ = 0;   // valid bytes in buf_
    uint32_t pos_ = 0;   // byte being consumed
    uint32_t bit_ = 0;   // bits of that byte already consumed
};

}  // namespace vlcmp
