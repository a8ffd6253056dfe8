/*
 * Writes key directories as flat little-endian arrays, taking entries in the order given, without
 * sorting or checking them.
 */
#include "tools/citywriter/key_directory_writer.h"

namespace citywriter {

bytes key_directory8(const std::vector<key_entry>& entries, uint32_t end_key, uint32_t end_offset) {
    bytes out;
    // The extra place is for the end marker: two entries take 24 bytes, and no entries still give
    // 8.
    out.reserve((entries.size() + 1) * 8);
    for (const key_entry& e : entries) {
        put_u32le(out, e.key);
        put_u32le(out, e.offset);
    }
    put_u32le(out, end_key);
    put_u32le(out, end_offset);
    return out;
}

bytes key_directory4(const std::vector<uint32_t>& keys, uint32_t end_key) {
    bytes out;
    out.reserve((keys.size() + 1) * 4);
    for (uint32_t k : keys) put_u32le(out, k);
    put_u32le(out, end_key);
    return out;
}

}  // namespace citywriter
