#include "storage/text_block_scan.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "storage/packed_wide.h"
#include "storage/scramble.h"
#include "util/exception.h"

namespace NorvData {
namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Decodes the packed wide string p[0, len) (after its length prefix) that is
// not of the short form to out; returns the characters written.
[[gnu::noinline]] uint32_t decode_long_text(const uint8_t* p, uint32_t len, char16_t* out) {
    uint32_t pos = 0;
    uint32_t n = packed_at(p, len, pos);
    if (n == 0 || n > len - pos) unicore::throw_invalid_wide_string();
    decode_wide_chars(p, len, pos + n, p + pos, n, out);
    return n;
}

}  // namespace

text_block_scan::text_block_scan(const srv_fld_data_file_gen& column) : files_(column.files()) {}

// The step through the texts whose high bytes are added (see next()).
constexpr uint32_t kStride = 8;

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
    // Every row takes at least its length byte: more rows than bytes is a
    // damaged directory (and would size the row ends without bound).
    if (rows > size) throw tstd::tmsgexception(u"data corrupted");
    if (from < data_start_ || uint64_t(to) > uint64_t(data_start_) + data_size_) {
        // Read this block and those after it up to the read-ahead, descrambled.
        uint32_t n = std::max(size, std::min(kReadAhead, files_->data.length() - from));
        bytes_.resize(std::size_t(n) + 32);  // room for whole vector loads at the end
        files_->data.read_exact_at(from, bytes_.data(), n);
        xor_with_key(bytes_.data(), n, scramble_key);
        data_start_ = from;
        data_size_ = n;
    }
    const uint8_t* p = bytes_.data() + (from - data_start_);
    out.first_row = first;
    // A text has at most as many characters as its bytes; short texts are
    // stored sixteen characters at a time.  Grown, never cleared again.
    if (out.chars.size() < std::size_t(size) + 16) out.chars.resize(std::size_t(size) + 16);
    out.ends.resize(rows);
    uint32_t* ends = out.ends.data();
    char16_t* chars = out.chars.data();
    uint32_t pos = 0, written = 0, r = 0;
    // One text through the general decoder, whatever its form.
    auto general_row = [&] {
        uint32_t at = pos;
        const uint32_t len = packed_at(p, size, at);
        pos = at;
        if (len > size - pos) unicore::throw_read_beyond_eof();
        if (len) written += decode_long_text(p + pos, len, chars + written);
        pos += len;
        ends[r] = written;
    };
#if defined(__SSE2__)
    // Texts of the short form (packed_wide.h) in two passes over a run of
    // them.  The first passes along the rows: it widens every text's low
    // bytes into place, sets its end and notes the texts with high bytes;
    // the second adds their high bytes.  Names with and without high bytes
    // (Cyrillic and Latin) alternate at random, so a single pass that chose
    // between the two forms row by row would be mispredicted every few rows;
    // here each pass does the same for every row it sees.  A text of another
    // form stops the run and goes through the general decoder, so errors are
    // found in the rows' order.
    if (formed_.size() < rows) formed_.resize(rows);
    formed_text* formed = formed_.data();
    while (r < rows) {
        uint32_t count = 0;
        for (; r < rows; ++r) {
            // One length byte, room for the text, and 1 to 16 characters
            // counted in one byte (an empty text has no count); tested at
            // once, the bytes read past the block's end (pos is at most
            // size) being the buffer's spare room.
            const uint32_t len = p[pos], n = p[pos + 1];
            if ((len - 1 >= 0x7F) | (pos + 1 + len > size) | (n - 1 >= 16) | (n + 1 > len)) break;
            widen_low16(p + pos + 1, chars + written);
            formed[count] = formed_text{pos + 1, len, written};
            count += len != n + 1;
            written += n;
            pos += 1 + len;
            ends[r] = written;
        }
        // Neighbouring texts share a group of 16 characters, and a group
        // just stored cannot be read back before the store is done: the
        // texts are taken every kStride-th, so that those that share a group
        // are far apart in time (the high bytes are added with an or, and
        // only to a text's own characters, so their order does not matter).
        // Texts of another form are decoded afterwards in the rows' order,
        // so that the first damaged one is the one reported.
        uint32_t others = 0;
        for (uint32_t first = 0; first < kStride && first < count; ++first) {
            for (uint32_t i = first; i < count; i += kStride) {
                formed_text& t = formed[i];
                const uint8_t* q = p + t.at;
                // The form of a text's high bytes is the bytes after its low
                // ones (the table and the runs, at most five in the short
                // form) with its count and their number: texts of one form
                // have the same high bytes, so those of a form met before are
                // taken from the memo.
                const uint32_t n = q[0], extra = t.len - n - 1;
                uint64_t form = 0;
                std::size_t slot = 0;
                if (extra <= 5) [[likely]] {
                    uint64_t tail;
                    std::memcpy(&tail, q + n + 1, sizeof tail);
                    tail = le64toh(tail) & ((uint64_t(1) << (8 * extra)) - 1);
                    form = tail | uint64_t(n) << 40 | uint64_t(extra) << 48;
                    slot = std::size_t((form * 0x9E3779B97F4A7C15ull) >> (64 - kFormBits));
                    if (forms_[slot].form == form) {
                        add_highs(chars + t.out, forms_[slot].highs);
                        continue;
                    }
                }
                __m128i highs;
                if (short_wide_highs(q, t.len, highs)) [[likely]] {
                    add_highs(chars + t.out, highs);
                    if (extra <= 5) forms_[slot] = known_form{form, highs};
                } else {
                    t.len = 0;  // a text of another form (its length is at t.at - 1)
                    ++others;
                }
            }
        }
        for (uint32_t i = 0; others > 0 && i < count; ++i) {
            const formed_text& t = formed[i];
            if (t.len != 0) continue;
            decode_long_text(p + t.at, p[t.at - 1], chars + t.out);
            --others;
        }
        if (r == rows) break;
        general_row();
        ++r;
    }
#endif
    for (; r < rows; ++r) general_row();
    if (pos != size) throw tstd::tmsgexception(u"data corrupted");
    return true;
}

}  // namespace NorvData
