// The file form of a hive.
//
//   magic      8 bytes "NORVREG1"
//   count      u32: the number of key records (at least 1, the root)
//   then one record per key, the root first, each key after its parent:
//     parent   u32: index of the parent's record (0xFFFFFFFF for the root,
//              which is record 0 and only it); always below the own index
//     name     u16 length in units + UTF-16LE units (empty only for the root)
//     values   u32 count, then per value:
//                u16 name length + UTF-16LE units, u32 type,
//                u32 data size + the data bytes
//   the file ends right after the last record, so a cut file is always seen.
// All integers are little-endian.  A file that breaks any rule of hive.h (a
// name too long, a repeated name, a key too deep) or runs past its end is
// rejected as a whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/registry/hive.h"

namespace platform::registry {

std::vector<std::uint8_t> write_hive(const key& root);

// The tree of the bytes, or null when they are not a valid hive.  An empty
// input is an empty hive.
std::unique_ptr<key> read_hive(std::string_view bytes);

// What can be read of damaged bytes: the keys whose records come whole
// before the first broken one (each with its parents), a repeated name
// kept once (its first key or value); an empty tree when not even the
// beginning holds.  Never null.
std::unique_ptr<key> salvage_hive(std::string_view bytes);

}  // namespace platform::registry
