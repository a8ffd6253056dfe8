// Printing the rows of a table section column by column, through the value
// files of each column's storage kind.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "storage/block_directory.h"
#include "tools/inspect/table_layout.h"

namespace norv_inspect {

// One column of a table, positioned row by row.
class column_printer {
public:
    virtual ~column_printer() = default;
    // False when the column has no such row.
    virtual bool seek(uint32_t row) = 0;
    // Writes the value of the row last sought.
    virtual void print(std::ostream& out) = 0;
    virtual uint32_t first_row() const = 0;
    virtual uint32_t end_row() const = 0;  // one past the last row
};

// A printer over the column of the section; the column must exist.
std::unique_ptr<column_printer> open_column_printer(const NorvData::block_directory& column,
                                                    column_kind kind);

// Row count of a column sub-section (its "dir" directory).
uint32_t column_row_count(const NorvData::block_directory& column);

}  // namespace norv_inspect
