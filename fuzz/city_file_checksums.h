// Fuzz input taken as a city file whose checksums are made right again: a
// mutated header key, option or directory entry would otherwise stop at
// "crc check failed" before anything behind the checksum is read.  The
// sections are cut where the input's sizes say (within the bytes there
// are), each CRC-checked section gets the CRC of its payload (the header's
// inner part first), and the sizes are written anew for the new CRC lengths.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/packed_writer.h"

namespace norv_fuzz {

// Bytes of the packed unsigned integer at p; 0 when it cannot be one.
inline std::size_t packed_length(const uint8_t* p, std::size_t n) {
    if (n == 0) return 0;
    uint8_t b = p[0];
    std::size_t len = b < 0x80 ? 1 : b < 0xC0 ? 2 : b < 0xE0 ? 3 : b < 0xF0 ? 4 : b < 0xF8 ? 5 : 0;
    return len <= n ? len : 0;
}

// A CRC-checked section with the CRC of its payload; one whose stored CRC
// cannot be read stays as it is.  inner: the payload holds two bytes, then
// a CRC-checked part of its own (the header section).
inline citywriter::bytes fixed_section(const citywriter::bytes& s, bool inner) {
    std::size_t l = packed_length(s.data(), s.size());
    if (l == 0) return s;
    citywriter::bytes payload(s.begin() + l, s.end());
    if (inner && payload.size() > 2) {
        citywriter::bytes part(payload.begin() + 2, payload.end());
        payload.resize(2);
        citywriter::put_bytes(payload, fixed_section(part, false));
    }
    return citywriter::crc_section(payload);
}

inline uint32_t u32_at(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The input with its checksums fixed; an input without the signature and the
// two sizes is returned as it is.
inline citywriter::bytes with_checksums_fixed(const uint8_t* data, std::size_t size) {
    static const uint8_t kSignature[5] = {0x07, 0x51, 0x54, 0x58, 0xEF};
    citywriter::bytes in(data, data + size);
    if (size < 13 || std::memcmp(data, kSignature, 5) != 0) return in;
    std::size_t at = 13;
    auto take = [&](uint32_t n) {
        std::size_t k = std::min<std::size_t>(n, size - at);
        citywriter::bytes part(data + at, data + at + k);
        at += k;
        return part;
    };
    citywriter::bytes header = fixed_section(take(u32_at(data + 5)), true);
    citywriter::bytes dir = fixed_section(take(u32_at(data + 9)), false);
    citywriter::bytes out(kSignature, kSignature + 5);
    citywriter::put_u32le(out, static_cast<uint32_t>(header.size()));
    citywriter::put_u32le(out, static_cast<uint32_t>(dir.size()));
    citywriter::put_bytes(out, header);
    citywriter::put_bytes(out, dir);
    if (size - at > 4) {
        uint32_t q = u32_at(data + at);
        at += 4;
        citywriter::bytes quick = fixed_section(take(q), false);
        citywriter::put_u32le(out, static_cast<uint32_t>(quick.size()));
        citywriter::put_bytes(out, quick);
    }
    out.insert(out.end(), data + at, data + size);
    return out;
}

}  // namespace norv_fuzz
