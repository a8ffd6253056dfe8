// A case-folded copy of a text column, kept by a table after its first
// search by text: every row's text folded (text_search.h) and laid back to
// back, so that a search is one pass of the substring search over the copy
// instead of reading and decoding every row again.  The rows it finds are
// exactly those whose text text_find finds the needle in.  The texts as
// stored are kept beside it, so that the rows found are handed out without
// reading the column again.  For each group of 64 rows a set of bits tells
// which pairs of adjacent characters (hashed) their texts hold, so that a
// search passes over the groups that lack a pair of the needle.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "storage/column_service.h"
#include "util/text_search.h"

namespace NorvData {

class folded_names {
public:
    // The largest copy kept, in bytes; a larger column is searched directly.
    static constexpr std::size_t budget = std::size_t(64) << 20;

    // Reads the column from row 1 to its end, as a scan of it does; null when
    // the copy would exceed the budget.  Throws what reading the column
    // throws (a damaged column).
    static std::unique_ptr<folded_names> read(const srv_fld_data_file_gen& column, uint32_t window);

    // The rows, ascending, whose text contains the needle.
    std::vector<uint32_t> rows_with(const unicore::folded_needle& needle) const;

    uint32_t row_count() const { return static_cast<uint32_t>(ends_.size()); }
    // The folded text of a row (1-based, at most row_count()), and the text
    // as stored.
    std::u16string_view folded(uint32_t row) const { return at(folded_, row); }
    std::u16string_view stored(uint32_t row) const { return at(stored_, row); }

private:
    static constexpr uint32_t kGroupRows = 64;
    static constexpr uint32_t kGroupBits = 4096;
    static constexpr uint32_t kGroupWords = kGroupBits / 64;

    static uint32_t pair_hash(char16_t a, char16_t b);
    void shrink();
    void index_pairs();
    // Appends the rows among [first_index, end_index) (0-based) that hold the needle.
    void search_rows(const unicore::folded_needle& needle, uint32_t first_index, uint32_t end_index,
                     std::vector<uint32_t>& rows) const;
    std::u16string_view at(const std::vector<char16_t>& chars, uint32_t row) const {
        uint32_t from = row > 1 ? ends_[row - 2] : 0;
        return std::u16string_view(chars.data() + from, ends_[row - 1] - from);
    }

    std::vector<char16_t> folded_;     // the folded texts back to back
    std::vector<char16_t> stored_;     // the texts as stored, in the same places
    std::vector<uint32_t> ends_;       // ends_[r - 1]: the end of row r's text
    std::vector<uint64_t> pair_bits_;  // kGroupWords words per group of rows
};

}  // namespace NorvData
