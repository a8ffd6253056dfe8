// The scramble of the data-file format.
//
// Text, picture and help-file columns keep every byte of their "data" file
// combined by exclusive OR with one fixed byte; key directories are never
// scrambled.  Readers undo it as the bytes enter their buffer, writers apply
// it as the last step.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace NorvData {

// The one-byte key of the format, the same for every city file.
inline constexpr uint8_t scramble_key = 0x3C;

// Combines n bytes with the key (scrambling and descrambling alike), sixteen
// at a time.
inline void xor_with_key(uint8_t* p, uint32_t n, uint8_t key) {
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i wide16 = _mm_set1_epi8(static_cast<char>(key));
    for (; i + 64 <= n; i += 64) {
        __m128i* q = reinterpret_cast<__m128i*>(p + i);
        __m128i a = _mm_loadu_si128(q), b = _mm_loadu_si128(q + 1);
        __m128i c = _mm_loadu_si128(q + 2), d = _mm_loadu_si128(q + 3);
        _mm_storeu_si128(q, _mm_xor_si128(a, wide16));
        _mm_storeu_si128(q + 1, _mm_xor_si128(b, wide16));
        _mm_storeu_si128(q + 2, _mm_xor_si128(c, wide16));
        _mm_storeu_si128(q + 3, _mm_xor_si128(d, wide16));
    }
#endif
    const uint64_t wide = 0x0101010101010101ull * key;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        w ^= wide;
        std::memcpy(p + i, &w, 8);
    }
    for (; i < n; ++i) p[i] ^= key;
}

}  // namespace NorvData
