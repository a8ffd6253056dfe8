// Decoding packed wide strings (value_file.h) from bytes in memory: the
// pieces shared by the column reader (data_file.cpp) and the block reader
// (text_block_scan.cpp).
//
// The form after the length prefix: n, the n low bytes, and when bytes
// remain k, the k high bytes and the runs v (high byte table[v % k] for
// v / k characters, 0 for all the rest).
#pragma once

#include <cstdint>

#include "storage/file_view.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace NorvData {

// Widens n low bytes to characters.
void widen_bytes(const uint8_t* low, char16_t* out, uint32_t n);

// A packed unsigned integer at p[pos] of p[0, len) through the general
// decoder (which also reports damaged forms).
[[gnu::noinline]] uint32_t packed_at_slow(const uint8_t* p, uint32_t len, uint32_t& pos);

// The same with the one-byte forms, nearly all of them in texts, inline.
inline uint32_t packed_at(const uint8_t* p, uint32_t len, uint32_t& pos) {
    if (pos < len && p[pos] < 0x80) return p[pos++];
    return packed_at_slow(p, len, pos);
}

// The run value v over a table of k high bytes: high = table[v % k],
// length = v / k.  The table usually holds one or two entries; spare the
// division then.
inline uint32_t run_length(uint32_t v, uint32_t k) {
    return k == 1 ? v : k == 2 ? v >> 1 : v / k;
}

// The next run of the runs at p[pos, len) over the table of k high bytes,
// with remaining characters left: its length (0 in the form: all the rest)
// and its high byte.  Throws when the run is longer than what is left.
inline uint32_t next_run(const uint8_t* p, uint32_t len, uint32_t& pos, uint32_t k,
                         const uint8_t* table, uint32_t remaining, uint8_t& high) {
    uint32_t v = packed_at(p, len, pos);
    uint32_t run = run_length(v, k);
    high = table[v - run * k];
    if (run == 0) run = remaining;
    if (run > remaining) unicore::throw_invalid_wide_string();
    return run;
}

// The general decoder: the n characters whose low bytes are at low, with
// p[pos, len) the optional high-byte table and runs, into chars[0, n).
// Throws on damaged forms.
void decode_wide_chars(const uint8_t* p, uint32_t len, uint32_t pos, const uint8_t* low, uint32_t n,
                       char16_t* chars);

// The usual text of a city file, decoded without branches on its content:
// at most 16 characters, and either no high bytes or a table of one or two
// high bytes with at most two runs, every count one byte.  Names of streets,
// houses and organisations are nearly all of this form ("Ленина 12": the
// Cyrillic run, then the rest); texts of any other form (and damaged ones)
// are left to the general decoder.
#if defined(__SSE2__)
// p[0, len) are the bytes of the string after its length prefix; 16 bytes
// past p + len must be readable, and out must have room for 16 characters
// (all 16 are written).  Returns the number of characters, or 0 when the
// string is not of the short form (nothing is then known about it).
[[gnu::always_inline]] inline uint32_t decode_short_wide(const uint8_t* p, uint32_t len,
                                                         char16_t* out) {
    const uint32_t n = p[0];
    if (n - 1 >= 16 || n + 1 > len) return 0;  // also n = 0 and n >= 0x80
    const bool has = n + 1 != len;
    const uint32_t k = has ? p[n + 1] : 1;
    if (k - 1 >= 2) return 0;
    const uint32_t shift = k - 1, index = k - 1;  // k = 2: run v >> 1, index v & 1
    const uint8_t t0 = has ? p[n + 2] : 0;
    const uint8_t t1 = p[n + 2 + index];
    const uint8_t* runs = p + n + 2 + k;
    const uint32_t v1 = has ? runs[0] : 0;
    uint32_t run1 = v1 >> shift;
    const uint8_t h1 = (v1 & index) ? t1 : t0;
    if (run1 == 0) run1 = n;
    if (run1 > n || v1 >= 0x80) return 0;
    const bool second = run1 != n;
    const uint32_t v2 = second ? runs[1] : 0;
    uint32_t run2 = v2 >> shift;
    if (run2 == 0) run2 = n - run1;
    const uint8_t h2 = second ? ((v2 & index) ? t1 : t0) : 0;
    // The runs must end at the n-th character, and the string with them.
    const uint32_t used = has ? n + 3 + k + (second ? 1 : 0) : n + 1;
    if ((second && (run2 != n - run1 || v2 >= 0x80)) || used != len) return 0;
    // Byte i of first_run is 0xFF for i < run1 (run1 is at most 16 here);
    // the high bytes are spread over words by multiplying, which takes
    // fewer steps than byte broadcasts.
    alignas(16) static constexpr uint8_t kOnes[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                      0xFF, 0xFF, 0xFF, 0xFF};
    const __m128i first_run = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kOnes + 16 - run1));
    const __m128i high2 = _mm_set1_epi32(static_cast<int>(uint32_t(h2) * 0x01010101u));
    const __m128i differ = _mm_set1_epi32(static_cast<int>(uint32_t(h1 ^ h2) * 0x01010101u));
    const __m128i highs = _mm_xor_si128(high2, _mm_and_si128(first_run, differ));
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(low, highs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(low, highs));
    return n;
}
#endif

}  // namespace NorvData
