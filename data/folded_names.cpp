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
        if (2 * (at + v.size()) * sizeof(char16_t) + (out->ends_.size() + 1) * sizeof(uint32_t) >
            budget)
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
    const std::u16string_view all(folded_.data(), folded_.size());
    std::size_t row = 0;  // index into ends_ of the row holding the position
    std::size_t from = 0;
    for (;;) {
        std::size_t at = needle.find_in_folded(all, from);
        if (at == std::u16string_view::npos) break;
        // The row in which the match starts: ends grow, so step forward,
        // by halving when the match lies many rows on.
        if (ends_[row] <= at) {
            auto it = std::upper_bound(ends_.begin() + std::ptrdiff_t(row), ends_.end(),
                                       static_cast<uint32_t>(at));
            row = std::size_t(it - ends_.begin());
        }
        if (at + n <= ends_[row]) {
            // Inside the row: take it and go on with the next row.
            rows.push_back(static_cast<uint32_t>(row + 1));
            from = ends_[row];
            ++row;
            if (row == ends_.size()) break;
        } else {
            // The match runs into the next row's text: not a match.
            from = at + 1;
        }
    }
    return rows;
}

}  // namespace NorvData
