// Writer of key directories (reader: storage/key_directory.cpp).
//
//   8-byte entries ("dir", "xdir"): u32 key, u32 data offset; last the end
//   marker (key above every stored key, offset = length of "data")
//   4-byte entries ("idir"): u32 key; last the end marker
// All integers little-endian.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/citywriter/packed_writer.h"

namespace citywriter {

struct key_entry {
    uint32_t key;
    uint32_t offset;
};

// The entries followed by the end marker {end_key, end_offset}.
bytes key_directory8(const std::vector<key_entry>& entries, uint32_t end_key, uint32_t end_offset);
bytes key_directory4(const std::vector<uint32_t>& keys, uint32_t end_key);

}  // namespace citywriter
