// Decoding packed wide strings (value_file.h) from bytes in memory: the
// pieces shared by the column reader (data_file.cpp) and the block reader
// (text_block_scan.cpp).
//
// The form after the length prefix: n, the n low bytes, and when bytes
// remain k, the k high bytes and the runs v (high byte table[v % k] for
// v / k characters, 0 for all the rest).
#pragma once

#include <endian.h>

#include <cstdint>
#include <cstring>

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

// The usual text of a city file: at most 16 characters, and either no high
// bytes or a table of one or two high bytes with at most two runs, every
// count one byte.  Names of streets, houses and organisations are nearly all
// of this form ("Ленина 12": the Cyrillic run, then the rest); texts of any
// other form (and damaged ones) are left to the general decoder.  A text of
// this form is decoded in two steps: its low bytes widened (all there is to
// a text without high bytes), then its high bytes added.
#if defined(__SSE2__)
// The low bytes p[1, 17) widened to out[0, 16) (p[0] is the count of
// characters; 16 bytes past it must be readable, and all 16 characters of
// out are written).
[[gnu::always_inline]] inline void widen_low16(const uint8_t* p, char16_t* out) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(low, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(low, zero));
}

// The high bytes of the text p[0, len) (the bytes after its length prefix)
// whose count n = p[0] is 1 to 16 and which has bytes after its n low bytes
// (n + 1 < len), when it is of the short form: byte i of highs is character
// i's high byte, 0 from n on.  False when the text is not of that form
// (nothing is then known about it).  Reads p[n + 1, n + 9), so at most
// p[len + 6].
[[gnu::always_inline]] inline bool short_wide_highs(const uint8_t* p, uint32_t len,
                                                    __m128i& highs) {
    const uint32_t n = p[0];
    // What follows the low bytes, k, the table and the runs, in one load;
    // its fields are taken apart by shifts, and the form is checked once at
    // the end (no branch on the fields, so none to mispredict).
    uint64_t tail;
    std::memcpy(&tail, p + n + 1, sizeof tail);
    tail = le64toh(tail);
    const uint32_t k = uint32_t(tail) & 0xFF;
    const uint32_t index = (k - 1) & 1;  // k = 2: run v >> 1, index v & 1
    const uint32_t skip = index * 8;     // the second table entry
    const uint32_t t0 = uint32_t(tail >> 8) & 0xFF;
    const uint32_t t1 = uint32_t(tail >> (8 + skip)) & 0xFF;
    const uint32_t v1 = uint32_t(tail >> (16 + skip)) & 0xFF;
    uint32_t run1 = v1 >> index;
    const uint32_t h1 = (v1 & index) ? t1 : t0;
    run1 = run1 ? run1 : n;
    const bool second = run1 != n;
    const uint32_t v2 = second ? uint32_t(tail >> (24 + skip)) & 0xFF : 0;
    uint32_t run2 = v2 >> index;
    run2 = run2 ? run2 : n - run1;
    const uint32_t h2 = second ? ((v2 & index) ? t1 : t0) : 0;
    // The runs must end at the n-th character, and the string with them.
    const uint32_t used = n + 3 + k + (second ? 1 : 0);
    const bool ok = (k - 1 < 2) & (run1 <= n) & (v1 < 0x80) & (run2 == n - run1) &
                    (v2 < 0x80) & (used == len);
    if (!ok) return false;
    // Byte i of first(m) is 0xFF for i < m (m at most 16 here); the high
    // bytes are spread over words by multiplying, which takes fewer steps
    // than byte broadcasts.
    alignas(16) static constexpr uint8_t kOnes[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                      0xFF, 0xFF, 0xFF, 0xFF};
    auto first = [&](uint32_t m) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kOnes + 16 - m));
    };
    const __m128i high2 = _mm_set1_epi32(static_cast<int>(uint32_t(h2) * 0x01010101u));
    const __m128i differ = _mm_set1_epi32(static_cast<int>(uint32_t(h1 ^ h2) * 0x01010101u));
    highs = _mm_xor_si128(_mm_and_si128(first(n), high2), _mm_and_si128(first(run1), differ));
    return true;
}

// Adds the high bytes to the 16 characters at out (widened low bytes).
[[gnu::always_inline]] inline void add_highs(char16_t* out, __m128i highs) {
    const __m128i zero = _mm_setzero_si128();
    __m128i* a = reinterpret_cast<__m128i*>(out);
    __m128i* b = reinterpret_cast<__m128i*>(out + 8);
    _mm_storeu_si128(a, _mm_or_si128(_mm_loadu_si128(a), _mm_unpacklo_epi8(zero, highs)));
    _mm_storeu_si128(b, _mm_or_si128(_mm_loadu_si128(b), _mm_unpackhi_epi8(zero, highs)));
}
#endif

}  // namespace NorvData
