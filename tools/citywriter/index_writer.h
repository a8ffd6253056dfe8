// Writer of index sections (reader: storage/index.cpp).
//
// "data" is a sequence of groups in ascending key order, each
//   key (packed unsigned), G (packed unsigned), G bytes of row ids as packed
//   unsigned integers in ascending order
// and "xdir" has one 8-byte entry per block of groups (the block's first key
// and its offset in "data"), then the end marker: largest key + 1.
// Example: key 7 with rows 2, 5, 300 is the group 07 04 02 05 81 2C.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "tools/citywriter/packed_writer.h"

namespace citywriter {

// One group: key, length, row ids.
bytes index_group(uint32_t key, const std::vector<uint32_t>& rows);

class index_writer {
public:
    // Groups per "xdir" block.
    explicit index_writer(uint32_t block_groups = 64);

    // Adds rows under key (kept in ascending order, duplicates dropped); a
    // key may be added with no rows, giving an empty group.
    index_writer& add(uint32_t key, const std::vector<uint32_t>& rows);
    index_writer& add(uint32_t key, uint32_t row);

    struct parts {
        bytes xdir, data;
    };
    parts files() const;
    // The section: the block directory of "data" and "xdir".
    bytes finish() const;

private:
    uint32_t block_groups_;
    std::map<uint32_t, std::vector<uint32_t>> groups_;
};

}  // namespace citywriter
