// Indexes: a map from a key to an ascending list of row ids of some table.
//
// An index section holds "xdir" and "data" (column_service.h).  "data" is a
// sequence of groups in ascending key order, each
//   key (packed unsigned), G (packed unsigned), then G bytes: the row ids
//   as packed unsigned integers in ascending order.
// Every "xdir" block starts at a group boundary and its key is the block's
// first key, so no group crosses a block; the end marker's key is above
// every key.  Example: 07 04 02 05 81 2C is key 7 with rows 2, 5, 300.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/column_service.h"
#include "storage/table_cache.h"

namespace NorvData {

// Reads one index group after another.  States: 0 position unknown; 1 at the
// end of a group (a key follows); 2 a key k was read, its length not yet (k
// is above the key last sought); 3 inside the group of k.  Seeking keys in
// ascending order within one "xdir" block reads on without a new search.
class idx_cursor {
public:
    explicit idx_cursor(data_file reader) : d_(std::move(reader)) {}

    // Positions on the key's first row id; false when the key is absent or
    // has no rows.
    bool seek(uint32_t key);
    // The next row id of the current group; false at its end.  A row id
    // running past its group throws tstd::tmsgexception "data corrupted".
    bool next();
    uint32_t current_row() const { return row_; }
    uint32_t key() const { return k_; }

private:
    bool position_on(uint32_t x);
    uint32_t read_length();

    data_file d_;
    uint32_t k_ = 0;
    uint32_t row_ = 0;
    uint32_t group_end_ = 0;
    uint32_t block_end_ = 0;  // end of the "xdir" block of the key last read
    int state_ = 0;
};

class srv_idx_impl : public table_base {
public:
    // "xdir" and "data" are required ("unavailable part requested").
    explicit srv_idx_impl(const block_directory& section, table_cache* cache = nullptr);

    // Cursors read "data" through a one-byte window: one block per fill.
    std::unique_ptr<idx_cursor> open_cursor() const;
    // The number of row ids stored under key; 0 when absent.
    uint32_t count(uint32_t key) const;
    // The row ids under key in stored order; null when the key is absent or
    // its group is empty.
    std::unique_ptr<std::vector<uint32_t>> find_all(uint32_t key) const;

    const srv_idx_data_file_gen& service() const { return svc_; }

private:
    srv_idx_data_file_gen svc_;
};

}  // namespace NorvData
