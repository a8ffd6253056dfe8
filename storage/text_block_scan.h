// Block-at-a-time reading of a text column of one value per row (separate
// values, value_file.h): each call reads the next block of the column's
// "data" straight from the file, descrambles it and decodes every row of it
// into one array of characters.  A full scan thus costs one pass over the
// column's bytes per block instead of the reader's call chain per row; the
// texts are those the row-by-row reader gives.
//
// A block must hold exactly the texts of its rows (as the writer makes it);
// one that does not, or is larger than max_block_bytes, throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "storage/column_service.h"

namespace NorvData {

struct text_block {
    uint32_t first_row = 0;
    std::vector<char16_t> chars;  // the rows' texts back to back (and spare room)
    std::vector<uint32_t> ends;   // ends[i]: the end of row first_row + i's text in chars

    uint32_t rows() const { return static_cast<uint32_t>(ends.size()); }
    std::u16string_view text(uint32_t i) const {
        uint32_t from = i ? ends[i - 1] : 0;
        return std::u16string_view(chars.data() + from, ends[i] - from);
    }
};

class text_block_scan {
public:
    // The largest block read (a block of a real column is a few windows).
    static constexpr uint32_t max_block_bytes = 64u << 20;

    explicit text_block_scan(const srv_fld_data_file_gen& column);

    // Decodes the next block of rows into out (its storage is reused); false
    // after the last block.
    bool next(text_block& out);

private:
    // The integer at an offset of the key directory.
    uint32_t entry_u32(uint32_t offset);

    std::shared_ptr<const column_files> files_;
    uint32_t block_ = 0;
    std::vector<uint8_t> dir_bytes_;  // a window of the directory from dir_start_
    uint32_t dir_start_ = 0;
    std::vector<uint8_t> bytes_;  // "data" from data_start_, descrambled
    uint32_t data_start_ = 0, data_size_ = 0;
    // The texts with high bytes of a run of the block's rows: where each one
    // starts in the block (after its length), its length and its first
    // character in the decoded block.
    struct formed_text {
        uint32_t at, len, out;
    };
    std::vector<formed_text> formed_;
#if defined(__SSE2__)
    // The high bytes of the forms met last (text_block_scan.cpp), by a hash
    // of the form; an empty slot's form is one no text has.
    static constexpr unsigned kFormBits = 6;
    struct known_form {
        uint64_t form = ~uint64_t(0);
        __m128i highs;
    };
    std::vector<known_form> forms_ = std::vector<known_form>(std::size_t(1) << kFormBits);
#endif
};

}  // namespace NorvData
