// Reader of an indexed foreign-key column: the parent of a row, and the
// first row and the number of rows of a parent (rows are grouped and ordered
// by the key).  Behind tbl_fil::query_org, tbl_rub2::query_rub1 and
// tbl_rub3::query_rub2.
#pragma once

#include <cstdint>

#include "data/directory_columns.h"

namespace NorvData {

class foreign_key_reader {
public:
    explicit foreign_key_reader(const srv_ifld_data_file_gen& column)
        : file_(column.open_data_file(directory_columns::uint_window)) {}

    // The key of a row; 0 when the row does not exist.
    uint32_t parent_of_row(uint32_t row) { return row != 0 && file_.seek(row) ? file_.value() : 0; }

    // The first row whose key is parent; 0 when there is none.  Counts the
    // parent's rows for run_length.
    uint32_t first_of(uint32_t parent) {
        run_ = 0;
        if (parent == 0 || !file_.seek_value(parent) || file_.value() != parent) return 0;
        uint32_t first = file_.current_row();
        // The rows of one key may span several runs (runs restart at every
        // block); count them run by run.
        do {
            uint32_t n = file_.run_left();
            run_ += n;
            if (!file_.skip(n)) break;
        } while (file_.value() == parent);
        return first;
    }
    uint32_t run_length() const { return run_; }

private:
    directory_columns::fk_grp file_;
    uint32_t run_ = 0;
};

}  // namespace NorvData
