/*
 * Takes values of up to 32 bits, byte runs and variable-length numbers from a stream held one
 * piece at a time. start loads the first piece; read_bits_slow serves reads near the end of a
 * piece and fetches the next one when the buffer runs out. The reader closes its stream on
 * destruction unless detach has released it.
 */
#include "storage/mapdb/bit_reader.h"

#include "storage/mapdb/vl_exception.h"

namespace vlcmp {

bit_reader::bit_reader(IDataInputStream* stream) : stream_(stream), buf_(kBufferSize + 8, 0) {}

bit_reader::~bit_reader() {
    if (stream_) stream_->close();
}

IDataInputStream* bit_reader::detach() {
    IDataInputStream* s = stream_;
    stream_ = nullptr;
    return s;
}

void bit_reader::start(uint32_t offset) {
    base_ = offset;
    pos_ = 0, bit_ = 0, len_ = 0;
    if (!stream_) return;
    stream_->seek(offset, 0);
    len_ = stream_->read(buf_.data(), kBufferSize);
}

bool bit_reader::load_next_piece() {
    // Only a full piece can be followed by more bytes.
    if (len_ < kBufferSize || !stream_) return false;
    base_ += kBufferSize;
    stream_->seek(base_, 0);
    len_ = stream_->read(buf_.data(), kBufferSize);
    pos_ = 0;
    return len_ > 0;
}

void bit_reader::past_end() { throw VlException("Bit stream read past the end of the block"); }

uint32_t bit_reader::read_bits_slow(unsigned n) {
    if (n > 32) throw VlException("Invalid bbpos shift");
    uint32_t result = 0;
    unsigned shift = 0;
    while (n > 0) {
        if (pos_ >= len_ && !load_next_piece()) past_end();
        // Takes at most what is left of the current byte, so a value may span bytes and pieces.
        unsigned c = 8 - bit_;
        if (c > n) c = n;
        uint32_t v = (buf_[pos_] >> bit_) & ((1u << c) - 1);
        result |= v << shift;
        shift += c;
        n -= c;
        advance(c);
    }
    return result;
}

void bit_reader::read_bytes(uint8_t* dst, uint32_t nbits) {
    while (nbits >= 8) {
        *dst++ = static_cast<uint8_t>(read_bits(8));
        nbits -= 8;
    }
    // The leftover bits fill the low end of the last byte; its upper bits are zero.
    if (nbits) *dst = static_cast<uint8_t>(read_bits(nbits));
}

uint32_t bit_reader::read_variable(unsigned w) {
    uint64_t result = 0;
    unsigned shift = 0;
    for (;;) {
        uint64_t chunk = read_bits(w);
        // Rejects bits that would land above bit 31: with w = 5 the seventh chunk is shifted by 30
        // and may be at most 3.
        if (shift >= 32 ? chunk != 0 : (chunk << shift) >> 32 != 0)
            throw VlException("Variable-length number longer than 32 bits");
        result |= chunk << shift;
        shift += w;
        // With w = 5, the number 37 is chunk 5, bit 1, chunk 1, bit 0: 5 + (1 << 5).
        if (!read_bit()) break;
        if (shift >= 32) throw VlException("Variable-length number longer than 32 bits");
    }
    return static_cast<uint32_t>(result);
}

}  // namespace vlcmp
