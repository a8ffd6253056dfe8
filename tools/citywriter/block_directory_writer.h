// Writer of block directories (reader: storage/block_directory.cpp).
//
//   S (packed)      size of the name table
//   name table      per entry: name as a packed byte string, data length (packed)
//   data area       the entries' data in name-table order
// Entries are written in the order they were added, so tests can store them
// unsorted; readers sort them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/citywriter/packed_writer.h"

namespace citywriter {

class block_directory_writer {
public:
    block_directory_writer& add(std::string name, bytes data);
    // Adds an entry whose data is a packed unsigned integer.
    block_directory_writer& add_uint(std::string name, uint32_t value);
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

    // Throws std::invalid_argument when the last entries are empty: the
    // reader refuses an empty entry at the end of its window.
    bytes finish() const;

private:
    std::vector<std::pair<std::string, bytes>> entries_;
};

// A CRC-checked section: the packed CRC-32 of the payload, then the payload.
bytes crc_section(const bytes& payload);

// Standard CRC-32 (IEEE 802.3) of a byte range.
uint32_t crc32_of(const void* data, std::size_t size);

}  // namespace citywriter
