/*
 * Rebuilds UTF-16 text from split bytes: the low bytes are widened first, then runs OR nonzero
 * high bytes into them.
 */
#include "storage/packed_wide.h"

namespace NorvData {

void widen_bytes(const uint8_t* low, char16_t* out, uint32_t n) {
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        // Interleaving with zeros makes little-endian characters; the loop below takes the last 0
        // to 7.
        __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(low + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
    }
#endif
    for (; i < n; ++i) out[i] = low[i];
}

uint32_t packed_at_slow(const uint8_t* p, uint32_t len, uint32_t& pos) {
    unicore::memory_reader r(p, len, pos);
    uint32_t v = unicore::read_packed_uint(r);
    pos = r.position();
    return v;
}

void decode_wide_chars(const uint8_t* p, uint32_t len, uint32_t pos, const uint8_t* low, uint32_t n,
                       char16_t* chars) {
    widen_bytes(low, chars, n);
    if (pos != len) {
        uint32_t k = packed_at(p, len, pos);
        // A zero k would divide by zero in run_length; a larger one would put the table past len.
        if (k == 0 || k > len - pos) unicore::throw_invalid_wide_string();
        const uint8_t* table = p + pos;
        pos += k;
        uint32_t remaining = n, cursor = 0;
        for (;;) {
            uint8_t high;
            // With k = 2, v = 13 gives 6 characters the high byte table[1].
            uint32_t run = next_run(p, len, pos, k, table, remaining, high);
            if (high)
                for (uint32_t i = 0; i < run; ++i) chars[cursor + i] |= char16_t(high << 8);
            cursor += run;
            if (run == remaining) break;
            remaining -= run;
        }
    }
    // Bytes left after the final run make the text invalid.
    if (pos != len) unicore::throw_invalid_wide_string();
}

}  // namespace NorvData
