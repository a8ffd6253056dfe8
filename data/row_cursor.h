// A scan that steps through a table row by row from row 1: the cursor of the
// full reads the route finder makes at start.
#pragma once

#include <cstdint>

#include "storage/table_scan.h"

namespace NorvData {

class row_cursor : public qit_table_scan {
public:
    bool start() { return go(1); }                     // false for an empty table
    bool next() { return row_ != 0 && go(row_ + 1); }  // false after the last row
    uint32_t row() const { return row_; }              // 0 when not on a row
    // Positions every column on the row; false (and no row) when one lacks it.
    bool go(uint32_t row) {
        bool ok = row != 0 && seek(row);
        row_ = ok ? row : 0;
        return ok;
    }

private:
    uint32_t row_ = 0;
};

}  // namespace NorvData
