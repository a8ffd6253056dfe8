#include "data/folded_names.h"

#include <algorithm>

#include "storage/text_block_scan.h"
#include "storage/value_file.h"

namespace NorvData {

std::unique_ptr<folded_names> folded_names::read(const srv_fld_data_file_gen& column,
                                                 uint32_t window) {
    // Every stored character takes at least one byte of "data", so a column
    // whose data exceeds the budget would not fit either.
    if (column.files()->data.length() > budget) return nullptr;
    auto out = std::make_unique<folded_names>();
    auto add = [&](std::u16string_view v) {
        std::size_t at = out->folded_.size();
        // Two copies of the characters; per row its end and its share of the
        // pair bits.
        const std::size_t per_row = sizeof(uint32_t) + kGroupBits / 8 / kGroupRows;
        if (2 * (at + v.size()) * sizeof(char16_t) + (out->ends_.size() + 1) * per_row > budget)
            return false;
        out->stored_.insert(out->stored_.end(), v.begin(), v.end());
        out->folded_.insert(out->folded_.end(), v.begin(), v.end());
        unicore::fold_in_place(out->folded_.data() + at, v.size());
        out->ends_.push_back(static_cast<uint32_t>(out->folded_.size()));
        return true;
    };
    if (column.first_key() == 1) {
        // Rows from 1: block by block.  A column the block reader refuses
        // is read row by row below, as a scan reads it.
        try {
            text_block_scan blocks(column);
            text_block block;
            while (blocks.next(block))
                for (uint32_t i = 0; i < block.rows(); ++i)
                    if (!add(block.text(i))) return nullptr;
            out->shrink();
            return out;
        } catch (...) {
            out = std::make_unique<folded_names>();
        }
    }
    srv_field_separate_val_file<std::u16string> file(column.open_data_file(window));
    for (bool ok = file.seek(1); ok; ok = file.skip(1))
        if (!add(file.value())) return nullptr;
    out->shrink();
    return out;
}

void folded_names::shrink() {
    folded_.shrink_to_fit();
    stored_.shrink_to_fit();
    ends_.shrink_to_fit();
    index_pairs();
}

std::vector<uint32_t> folded_names::rows_with(const unicore::folded_needle& needle) const {
    std::vector<uint32_t> rows;
    const std::size_t n = needle.size();
    if (n == 0) {
        // An empty text occurs in every row.
        rows.resize(ends_.size());
        for (uint32_t r = 0; r < rows.size(); ++r) rows[r] = r + 1;
        return rows;
    }
    // The pairs of adjacent characters of the needle: a group of rows whose
    // texts lack one of them cannot hold it.
    std::vector<uint32_t> pairs;
    for (std::size_t i = 0; i + 1 < n; ++i)
        pairs.push_back(pair_hash(needle.text()[i], needle.text()[i + 1]));
    const uint32_t rows_total = row_count();
    for (uint32_t group = 0; group * kGroupRows < rows_total; ++group) {
        const uint64_t* bits = pair_bits_.data() + std::size_t(group) * kGroupWords;
        bool may = true;
        for (uint32_t h : pairs) may = may && (bits[h >> 6] >> (h & 63) & 1);
        if (!may) continue;
        const uint32_t first = group * kGroupRows;
        const uint32_t last = std::min(rows_total, first + kGroupRows);  // rows [first, last)
        search_rows(needle, first, last, rows);
    }
    return rows;
}

uint32_t folded_names::pair_hash(char16_t a, char16_t b) {
    return (uint32_t(a) * 0x9E3779B1u ^ uint32_t(b) * 0x85EBCA77u) >> 20 & (kGroupBits - 1);
}

void folded_names::index_pairs() {
    const uint32_t groups = (row_count() + kGroupRows - 1) / kGroupRows;
    pair_bits_.assign(std::size_t(groups) * kGroupWords, 0);
    for (uint32_t r = 0; r < row_count(); ++r) {
        uint64_t* bits = pair_bits_.data() + std::size_t(r / kGroupRows) * kGroupWords;
        std::u16string_view t = folded(r + 1);
        for (std::size_t i = 0; i + 1 < t.size(); ++i) {
            uint32_t h = pair_hash(t[i], t[i + 1]);
            bits[h >> 6] |= uint64_t(1) << (h & 63);
        }
    }
}

void folded_names::search_rows(const unicore::folded_needle& needle, uint32_t first_index,
                               uint32_t end_index, std::vector<uint32_t>& rows) const {
    // The texts of rows first_index + 1 .. end_index are all[begin, end).
    const std::size_t begin = first_index ? ends_[first_index - 1] : 0;
    const std::size_t end = ends_[end_index - 1];
    const std::size_t n = needle.size();
    const std::u16string_view all(folded_.data(), end);
    std::size_t row = first_index;  // index into ends_ of the row holding the position
    std::size_t from = begin;
    for (;;) {
        std::size_t at = needle.find_in_folded(all, from);
        if (at == std::u16string_view::npos) break;
        // The row in which the match starts: ends grow, so step forward,
        // by halving when the match lies many rows on.
        if (ends_[row] <= at) {
            auto it = std::upper_bound(ends_.begin() + std::ptrdiff_t(row),
                                       ends_.begin() + std::ptrdiff_t(end_index),
                                       static_cast<uint32_t>(at));
            row = std::size_t(it - ends_.begin());
        }
        if (at + n <= ends_[row]) {
            // Inside the row: take it and go on with the next row.
            rows.push_back(static_cast<uint32_t>(row + 1));
            from = ends_[row];
            ++row;
            if (row == end_index) break;
        } else {
            // The match runs into the next row's text: not a match.
            from = at + 1;
        }
    }
}

}  // namespace NorvData
