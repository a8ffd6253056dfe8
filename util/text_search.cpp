/*
 * Finds a needle in UTF-16 text regardless of case, folding the needle once at construction so
 * that it can serve many searches. find_in_folded compares exact code units and needs a text
 * folded beforehand, for example by fold_in_place; find_in accepts stored text and tests both case
 * forms of the end characters. With SSE2 both examine eight starts per step, and a scalar loop
 * handles the remaining ones, or all of them without SSE2.
 */
#include "util/text_search.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace unicore {
namespace {

// The other stored form of a folded character (itself when it has none).
char16_t unfolded_partner(char16_t f) {
    if ((f >= u'a' && f <= u'z') || (f >= u'а' && f <= u'я')) return static_cast<char16_t>(f - 32);
    if (f == u'ё') return u'Ё';
    return f;
}

// The callers have already matched the first and last characters, leaving n - 2 between them. The
// test for n <= 2 also keeps that subtraction from wrapping when n is 1.
bool middle_equal_folded(const char16_t* at, const char16_t* needle, std::size_t n) {
    return n <= 2 || std::memcmp(at + 1, needle + 1, (n - 2) * sizeof(char16_t)) == 0;
}

bool middle_equal_stored(const char16_t* at, const char16_t* needle, std::size_t n) {
    // Writing the bound as k + 1 < n avoids an unsigned wrap for short needles.
    for (std::size_t k = 1; k + 1 < n; ++k)
        if (fold_char(at[k]) != needle[k]) return false;
    return true;
}

}  // namespace

void fold_in_place(char16_t* text, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Ranges by signed comparison after moving each range's start to -32768.
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    // SSE2 has only signed 16-bit comparison. For 'C' (0x43), subtracting 0x41 gives 2 and
    // flipping the top bit gives -32766, which is below -32742, so it is in range. Characters
    // below 'A' wrap to large values and fail.
    const __m128i latin_from = _mm_set1_epi16(0x41), latin_top = _mm_set1_epi16(-32768 + 26);
    const __m128i cyr_from = _mm_set1_epi16(0x410), cyr_top = _mm_set1_epi16(-32768 + 32);
    const __m128i yo = _mm_set1_epi16(0x401);
    const __m128i thirty_two = _mm_set1_epi16(32), eighty = _mm_set1_epi16(0x50);
    for (; i + 8 <= n; i += 8) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        __m128i latin =
            _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(c, latin_from), bias), latin_top);
        __m128i cyr = _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(c, cyr_from), bias), cyr_top);
        // A comparison leaves all ones or all zeros in each lane, so the AND yields 32 or 0. The
        // ranges do not overlap and exclude Ё, so a lane receives at most one addend.
        __m128i add = _mm_and_si128(_mm_or_si128(latin, cyr), thirty_two);
        add = _mm_or_si128(add, _mm_and_si128(_mm_cmpeq_epi16(c, yo), eighty));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(text + i), _mm_add_epi16(c, add));
    }
#endif
    // Folds the last characters, fewer than eight with SSE2. fold_char and the vector code must
    // give the same result, or a match would depend on position.
    for (; i < n; ++i) text[i] = fold_char(text[i]);
}

folded_needle::folded_needle(std::u16string_view needle) : folded_(needle) {
    fold_in_place(folded_.data(), folded_.size());
    // front and back must not be called on an empty string.
    if (!folded_.empty()) {
        first_ = folded_.front();
        last_ = folded_.back();
        first_other_ = unfolded_partner(first_);
        last_other_ = unfolded_partner(last_);
    }
}

std::size_t folded_needle::find_in_folded(std::u16string_view h, std::size_t from) const {
    const std::size_t n = folded_.size(), size = h.size();
    if (n == 0) return from <= size ? from : std::u16string_view::npos;
    // The size test comes first because size - n would wrap for a needle longer than the text.
    if (n > size || from > size - n) return std::u16string_view::npos;
    const char16_t* p = h.data();
    const char16_t* needle = folded_.data();
    const std::size_t last = size - n;  // the last possible start
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i f = _mm_set1_epi16(static_cast<short>(first_));
    const __m128i l = _mm_set1_epi16(static_cast<short>(last_));
    // All eight starts must be possible ones. The second load ends at i + 7 + n - 1, which is then
    // at most size - 1, so neither load leaves the text.
    for (; i + 7 <= last; i += 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + n - 1));
        unsigned m = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, f), _mm_cmpeq_epi16(b, l))));
        // The mask has two bits per character. Taking the lowest set bit first returns the
        // earliest match: bit 6 means the fourth start, i + 3.
        while (m) {
            unsigned bit = static_cast<unsigned>(__builtin_ctz(m));
            std::size_t at = i + bit / 2;
            if (middle_equal_folded(p + at, needle, n)) return at;
            // Both bits of the rejected start are cleared; otherwise the same start would come up
            // again.
            m &= ~(3u << bit);
        }
    }
#endif
    for (; i <= last; ++i)
        if (p[i] == first_ && p[i + n - 1] == last_ && middle_equal_folded(p + i, needle, n))
            return i;
    return std::u16string_view::npos;
}

std::ptrdiff_t folded_needle::find_in(std::u16string_view h) const {
    const std::size_t n = folded_.size(), size = h.size();
    if (n > size) return -1;
    if (n == 0) return 0;
    const char16_t* p = h.data();
    const char16_t* needle = folded_.data();
    const std::size_t last = size - n;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i f = _mm_set1_epi16(static_cast<short>(first_));
    const __m128i F = _mm_set1_epi16(static_cast<short>(first_other_));
    const __m128i l = _mm_set1_epi16(static_cast<short>(last_));
    const __m128i L = _mm_set1_epi16(static_cast<short>(last_other_));
    for (; i + 7 <= last; i += 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + n - 1));
        // Folding maps at most two characters to the same one, so comparing with both stored forms
        // misses no candidate. A character without a partner is simply compared with itself twice.
        __m128i first = _mm_or_si128(_mm_cmpeq_epi16(a, f), _mm_cmpeq_epi16(a, F));
        __m128i lastc = _mm_or_si128(_mm_cmpeq_epi16(b, l), _mm_cmpeq_epi16(b, L));
        unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(first, lastc)));
        while (m) {
            unsigned bit = static_cast<unsigned>(__builtin_ctz(m));
            std::size_t at = i + bit / 2;
            if (middle_equal_stored(p + at, needle, n)) return static_cast<std::ptrdiff_t>(at);
            m &= ~(3u << bit);
        }
    }
#endif
    // The ends are folded here instead of being compared with two forms; the accepted characters
    // are the same as in the vector loop.
    for (; i <= last; ++i)
        if (fold_char(p[i]) == first_ && fold_char(p[i + n - 1]) == last_ &&
            middle_equal_stored(p + i, needle, n))
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

}  // namespace unicore
