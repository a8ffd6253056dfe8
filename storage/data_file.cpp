#include "storage/data_file.h"

#include "storage/packed_wide.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace NorvData {

namespace {

// The general decoder: n characters of which the low bytes are at low,
// p[pos, len) the optional high-byte table and runs.
[[gnu::noinline]] void decode_long(const uint8_t* p, uint32_t len, uint32_t pos, const uint8_t* low,
                                   uint32_t n, std::u16string& out) {
    out.resize(n);
    decode_wide_chars(p, len, pos, low, n, out.data());
}

// Decodes the packed wide string whose L bytes (after its length prefix)
// are p[0, L): n, the n low bytes, then optionally k, k high bytes and the
// runs v of high bytes (high = table[v % k], length = v / k, 0 = the rest).
// out's storage is reused, so a scan of many rows does not allocate per row.
// p points into a cache_buffer, so 16 bytes may be loaded anywhere in p[0, L).
void decode_packed_wide(const uint8_t* p, uint32_t len, std::u16string& out) {
    uint32_t pos = 0;
    uint32_t n = packed_at(p, len, pos);
    if (n == 0 || n > len - pos) unicore::throw_invalid_wide_string();
    const uint8_t* low = p + pos;
    pos += n;
#if defined(__SSE2__)
    if (n <= 16) {
        // Short texts, nearly all of a city's: the high bytes are gathered
        // as lane masks in a register and interleaved with the low bytes.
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
                uint8_t high;
                uint32_t run = next_run(p, len, pos, k, table, remaining, high);
                if (high) {
                    // Lanes [cursor, cursor + run), all within 0..16.
                    __m128i from = _mm_set1_epi8(static_cast<char>(cursor));
                    __m128i to = _mm_set1_epi8(static_cast<char>(cursor + run));
                    __m128i in =
                        _mm_andnot_si128(_mm_cmplt_epi8(lane, from), _mm_cmplt_epi8(lane, to));
                    high_bytes = _mm_or_si128(
                        high_bytes, _mm_and_si128(in, _mm_set1_epi8(static_cast<char>(high))));
                }
                cursor += run;
                if (run == remaining) break;
                remaining -= run;
            }
        }
        if (pos != len) unicore::throw_invalid_wide_string();
        // The high bytes go through memory once, so that each store of
        // characters below reads them back from within that one store.
        alignas(16) uint8_t highs[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(highs), high_bytes);
        out.resize(n);
        char16_t* chars = out.data();
        if (n >= 8) {
            // Characters [0, 8) and [n - 8, n), overlapping when n < 16.
            auto eight = [&](uint32_t at) {
                __m128i l = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(low + at));
                __m128i h = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(highs + at));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(chars + at), _mm_unpacklo_epi8(l, h));
            };
            eight(0);
            eight(n - 8);
        } else if (n >= 4) {
            // Characters [0, 4) and [n - 4, n).
            auto four = [&](uint32_t at) {
                uint32_t l, h;
                std::memcpy(&l, low + at, 4);
                std::memcpy(&h, highs + at, 4);
                __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(l)), _mm_cvtsi32_si128(int(h)));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(chars + at), c);
            };
            four(0);
            four(n - 4);
        } else {
            for (uint32_t i = 0; i < n; ++i) chars[i] = char16_t(low[i] | highs[i] << 8);
        }
        return;
    }
#endif
    decode_long(p, len, pos, low, n, out);
}

}  // namespace

data_file::data_file(std::shared_ptr<const column_files> files, uint32_t window)
    : files_(std::move(files)),
      buf_(std::make_shared<cache_buffer>()),
      dir_(files_->dir, window),
      window_(window == 0 ? 1 : window),
      end_key_(files_->dir->end_key()) {}

void data_file::fill_for(uint32_t p, uint32_t n) {
    const uint32_t len = length();
    const bool in_entry =
        dir_.has_current() && dir_.data_offset() <= p && p < dir_.next_data_offset();
    uint32_t ws = in_entry ? dir_.data_offset() : p;
    uint64_t target = std::max<uint64_t>(uint64_t(ws) + window_, uint64_t(p) + n);
    uint32_t we;
    if (target >= len) {
        we = len;
    } else if (in_entry) {
        // The first block boundary at or after the target, searched from the
        // entry one stride ahead.
        uint32_t blocks = dir_.dir().blocks();
        uint32_t i = dir_.offset() / 8 + dir_.stride();
        while (i < blocks && dir_.data_offset_of(i) < target) ++i;
        we = i < blocks ? dir_.data_offset_of(i) : len;
    } else {
        we = static_cast<uint32_t>(target);
    }
    buf_->fill(files_->data, ws, we);
}

uint32_t data_file::read(void* dst, uint32_t count) {
    keep_in_step();
    const uint32_t len = length();
    uint32_t n = pos_ < len ? std::min(count, len - pos_) : 0;
    auto* out = static_cast<uint8_t*>(dst);
    uint32_t done = 0;
    while (done < n) {
        if (!buf_->holds(pos_, 1)) fill_for(pos_, n - done);
        if (!buf_->holds(pos_, 1)) break;  // the file is shorter than its window
        uint32_t step = std::min(n - done, buf_->end() - pos_);
        std::memcpy(out + done, buf_->at(pos_), step);
        pos_ += step;
        done += step;
        keep_in_step();
    }
    return done;
}

void data_file::read_exactly(void* dst, uint32_t count) {
    if (read(dst, count) != count) unicore::throw_read_beyond_eof();
}

uint32_t data_file::skip(uint32_t count) {
    keep_in_step();
    const uint32_t len = length();
    uint32_t n = pos_ < len ? std::min(count, len - pos_) : 0;
    pos_ += n;
    keep_in_step();
    return n;
}

void data_file::skip_exactly_slow(uint32_t count) {
    if (skip(count) != count) unicore::throw_read_beyond_eof();
}

void data_file::skip_packed_uint() {
    uint8_t first = read_byte();
    int n = unicore::packed_uint_length(first);
    if (n == 0) throw std::runtime_error("invalid compressed integral format");
    if (n > 5 || (n == 5 && (first & 0x07) != 0)) throw std::overflow_error("integer overflow");
    if (n > 1) skip_exactly(static_cast<uint32_t>(n - 1));
}

const uint8_t* data_file::span_slow(uint32_t n) {
    keep_in_step();
    if (pos_ > length() || n > length() - pos_) unicore::throw_read_beyond_eof();
    if (!buf_->holds(pos_, n)) fill_for(pos_, n);
    if (!buf_->holds(pos_, n)) unicore::throw_read_beyond_eof();
    const uint8_t* p = buf_->at(pos_);
    pos_ += n;
    keep_in_step();
    return p;
}

void data_file::decode_wide(const uint8_t* p, uint32_t len, std::u16string& out) {
    decode_packed_wide(p, len, out);
}

void data_file::read_packed_wstring_slow(std::u16string& out) {
    uint32_t len = read_packed_uint();
    if (len == 0) {
        out.clear();
        return;
    }
    // keep_in_step inside span never refills the buffer, so p stays valid.
    const uint8_t* p = span(len);
    decode_wide(p, len, out);
}

uint64_t data_file::find_entry(uint32_t x) {
    const key_directory& d = *files_->dir;
    uint32_t e = dir_.search(x);
    // An entry found is a block even when its data is empty and lies at the
    // very end of "data" (an empty last value).
    if (e == d.end_offset() || x < dir_.key())
        return std::max<uint64_t>(uint64_t(x) + 1, d.end_key());
    uint32_t first = dir_.key();
    pos_ = dir_.data_offset();
    return first;
}

std::vector<uint8_t> data_file::bytes_between(uint32_t from, uint32_t to) {
    std::vector<uint8_t> out;
    if (to <= from) return out;
    if (to > length()) unicore::throw_read_beyond_eof();
    out.resize(to - from);
    uint32_t done = 0;
    while (done < out.size()) {
        uint32_t p = from + done, n = static_cast<uint32_t>(out.size()) - done;
        if (!buf_->holds(p, 1)) fill_for(p, n);
        if (!buf_->holds(p, 1)) unicore::throw_read_beyond_eof();
        uint32_t step = std::min(n, buf_->end() - p);
        std::memcpy(out.data() + done, buf_->at(p), step);
        done += step;
    }
    return out;
}

indexed_data_file::indexed_data_file(std::shared_ptr<const column_files> files, uint32_t window)
    : data_file(std::move(files), window), idir_(files_->idir, window) {}

uint64_t indexed_data_file::row_of_key(uint32_t v) {
    const key_directory& id = *files_->idir;
    uint32_t e = idir_.search(v);
    if (e == id.end_offset()) return std::max<uint64_t>(uint64_t(v) + 1, id.end_key());
    dir_.load(e / 4 * 8);
    pos_ = dir_.data_offset();
    return idir_.key();
}

}  // namespace NorvData
