// A bounded little-endian reader over a byte buffer, for the style library
// and its pictures.  Reading past the end yields zeros and clears ok(); a
// caller checks ok() after each record, so a damaged buffer never reads
// beyond its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace NorvMap {

class byte_reader {
public:
    byte_reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

    bool ok() const { return ok_; }
    size_t remaining() const { return static_cast<size_t>(end_ - p_); }
    const uint8_t* position() const { return p_; }

    // True when n more bytes are present; otherwise marks the reader failed.
    bool need(size_t n) {
        if (ok_ && remaining() >= n) return true;
        ok_ = false;
        p_ = end_;
        return false;
    }
    uint8_t u8() { return need(1) ? *p_++ : 0; }
    uint16_t u16() {
        if (!need(2)) return 0;
        uint16_t v = static_cast<uint16_t>(p_[0] | (p_[1] << 8));
        p_ += 2;
        return v;
    }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    uint32_t u32() {
        if (!need(4)) return 0;
        uint32_t v = p_[0] | (p_[1] << 8) | (p_[2] << 16) | (static_cast<uint32_t>(p_[3]) << 24);
        p_ += 4;
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    // A view of the next n bytes (null when they are not all there).
    const uint8_t* bytes(size_t n) {
        if (!need(n)) return nullptr;
        const uint8_t* at = p_;
        p_ += n;
        return at;
    }
    void skip(size_t n) { bytes(n); }
    void fail() {
        ok_ = false;
        p_ = end_;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
    bool ok_ = true;
};

// Little-endian output into a growing buffer (the Write side of the styles).
inline void put_u8(uint8_t*& p, uint8_t v) {
    *p++ = v;
}
inline void put_u16(uint8_t*& p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p += 2;
}
inline void put_u32(uint8_t*& p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    p += 4;
}

}  // namespace NorvMap
