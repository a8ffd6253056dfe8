#include "storage/text_block_scan.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "storage/scramble.h"
#include "storage/short_wide_text.h"
#include "util/exception.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace NorvData {
namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The bytes of a block: key ^ every byte, eight at a time.
void descramble(uint8_t* p, uint32_t n) {
    const uint64_t wide = 0x0101010101010101ull * scramble_key;
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        w ^= wide;
        std::memcpy(p + i, &w, 8);
    }
    for (; i < n; ++i) p[i] ^= scramble_key;
}

// A packed unsigned integer at p[pos] of a block of size bytes: the
// one-byte forms inline, the others (and damaged forms) through the general
// decoder.
[[gnu::noinline]] uint32_t packed_at_slow(const uint8_t* p, uint32_t size, uint32_t& pos) {
    unicore::memory_reader r(p, size, pos);
    uint32_t v = unicore::read_packed_uint(r);
    pos = r.position();
    return v;
}

inline uint32_t packed_at(const uint8_t* p, uint32_t size, uint32_t& pos) {
    if (pos < size && p[pos] < 0x80) return p[pos++];
    return packed_at_slow(p, size, pos);
}

// The run value v over a table of k high bytes: length v / k, index v % k;
// the table usually has one or two entries, which need no division.
inline uint32_t run_length(uint32_t v, uint32_t k) {
    return k == 1 ? v : k == 2 ? v >> 1 : v / k;
}

void widen(const uint8_t* low, char16_t* out, uint32_t n) {
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(low + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
    }
#endif
    for (; i < n; ++i) out[i] = low[i];
}

// Decodes the packed wide string p[0, len) (after its length prefix) to out;
// returns the characters written.  The form is the one of value_file.h: n,
// the n low bytes, and when bytes remain, k, k high bytes and the runs of
// high bytes.  out has room for len + 16 characters and p for 16 bytes past
// len: short texts are written sixteen characters at a time.
uint32_t decode_wide(const uint8_t* p, uint32_t len, char16_t* out) {
    uint32_t pos = 0;
    uint32_t n = packed_at(p, len, pos);
    if (n == 0 || n > len - pos) unicore::throw_invalid_wide_string();
    const uint8_t* low = p + pos;
    pos += n;
#if defined(__SSE2__)
    if (n <= 16) {
        // The high bytes gathered as lane masks, then interleaved with the
        // low bytes in two stores.
        __m128i high_bytes = _mm_setzero_si128();
        if (pos != len) {
            uint32_t k = packed_at(p, len, pos);
            if (k == 0 || k > len - pos) unicore::throw_invalid_wide_string();
            const uint8_t* table = p + pos;
            pos += k;
            const __m128i lane =
                _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            uint32_t remaining = n, cursor = 0;
            for (;;) {
                uint32_t v = packed_at(p, len, pos);
                uint32_t run = run_length(v, k);
                uint8_t high = table[v - run * k];
                if (run == 0) run = remaining;
                if (run > remaining) unicore::throw_invalid_wide_string();
                __m128i from = _mm_set1_epi8(static_cast<char>(cursor));
                __m128i to = _mm_set1_epi8(static_cast<char>(cursor + run));
                __m128i in = _mm_andnot_si128(_mm_cmplt_epi8(lane, from), _mm_cmplt_epi8(lane, to));
                high_bytes = _mm_or_si128(
                    high_bytes, _mm_and_si128(in, _mm_set1_epi8(static_cast<char>(high))));
                cursor += run;
                if (run == remaining) break;
                remaining -= run;
            }
        }
        if (pos != len) unicore::throw_invalid_wide_string();
        __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(l, high_bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(l, high_bytes));
        return n;
    }
#endif
    widen(low, out, n);
    if (pos != len) {
        uint32_t k = packed_at(p, len, pos);
        if (k == 0 || k > len - pos) unicore::throw_invalid_wide_string();
        const uint8_t* table = p + pos;
        pos += k;
        uint32_t remaining = n, cursor = 0;
        for (;;) {
            uint32_t v = packed_at(p, len, pos);
            uint32_t run = run_length(v, k);
            uint8_t high = table[v - run * k];
            if (run == 0) run = remaining;
            if (run > remaining) unicore::throw_invalid_wide_string();
            if (high)
                for (uint32_t i = 0; i < run; ++i) out[cursor + i] |= char16_t(high << 8);
            cursor += run;
            if (run == remaining) break;
            remaining -= run;
        }
    }
    if (pos != len) unicore::throw_invalid_wide_string();
    return n;
}

}  // namespace

text_block_scan::text_block_scan(const srv_fld_data_file_gen& column) : files_(column.files()) {}

// Bytes read from the file at a time: several blocks of a column.
constexpr uint32_t kReadAhead = 1u << 16;

uint32_t text_block_scan::entry_u32(uint32_t offset) {
    // The directory is read a window at a time, as the data is.
    const key_directory& dir = *files_->dir;
    if (offset < dir_start_ || offset + 4 > dir_start_ + dir_bytes_.size()) {
        uint32_t length = dir.view().length();
        uint32_t n = std::min<uint32_t>(kReadAhead, length - offset);
        dir_bytes_.resize(n);
        dir.view().read_exact_at(offset, dir_bytes_.data(), n);
        dir_start_ = offset;
    }
    return le32(dir_bytes_.data() + (offset - dir_start_));
}

bool text_block_scan::next(text_block& out) {
    const key_directory& dir = *files_->dir;
    if (block_ >= dir.blocks()) return false;
    // This entry and the next (or the end marker): rows and data range.
    const uint32_t at = block_ * 8;
    const bool last = at + 8 >= dir.end_offset();
    const uint32_t first = entry_u32(at), from = entry_u32(at + 4), end_row = entry_u32(at + 8);
    const uint32_t to = last ? files_->data.length() : entry_u32(at + 12);
    ++block_;
    // The directory was checked when the column opened: keys and offsets in order.
    const uint32_t size = to - from, rows = end_row - first;
    if (size > max_block_bytes) throw std::length_error("block too large");
    if (from < data_start_ || uint64_t(to) > uint64_t(data_start_) + data_size_) {
        // Read this block and those after it up to the read-ahead, descrambled.
        uint32_t n = std::max(size, std::min(kReadAhead, files_->data.length() - from));
        bytes_.resize(std::size_t(n) + 32);  // room for whole vector loads at the end
        files_->data.read_exact_at(from, bytes_.data(), n);
        descramble(bytes_.data(), n);
        data_start_ = from;
        data_size_ = n;
    }
    const uint8_t* p = bytes_.data() + (from - data_start_);
    out.first_row = first;
    out.ends.clear();
    // A text has at most as many characters as its bytes; short texts are
    // stored sixteen characters at a time.  Grown, never cleared again.
    if (out.chars.size() < std::size_t(size) + 16) out.chars.resize(std::size_t(size) + 16);
    uint32_t pos = 0, written = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        uint32_t len = packed_at(p, size, pos);
        if (len > size - pos) unicore::throw_read_beyond_eof();
        if (len) {
            char16_t* to = out.chars.data() + written;
            uint32_t n = 0;
#if defined(__SSE2__)
            n = decode_short_wide(p + pos, len, to);
#endif
            written += n ? n : decode_wide(p + pos, len, to);
        }
        pos += len;
        out.ends.push_back(written);
    }
    if (pos != size) throw tstd::tmsgexception(u"data corrupted");
    return true;
}

}  // namespace NorvData
