// The scramble of the data-file format.
//
// Text, picture and help-file columns keep every byte of their "data" file
// combined by exclusive OR with one fixed byte; key directories are never
// scrambled.  Readers undo it as the bytes enter their buffer, writers apply
// it as the last step.
#pragma once

#include <cstdint>
#include <cstring>

namespace NorvData {

// The one-byte key of the format, the same for every city file.
inline constexpr uint8_t scramble_key = 0x3C;

// Combines n bytes with the key (scrambling and descrambling alike), eight
// at a time.
inline void xor_with_key(uint8_t* p, uint32_t n, uint8_t key) {
    const uint64_t wide = 0x0101010101010101ull * key;
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        w ^= wide;
        std::memcpy(p + i, &w, 8);
    }
    for (; i < n; ++i) p[i] ^= key;
}

}  // namespace NorvData
