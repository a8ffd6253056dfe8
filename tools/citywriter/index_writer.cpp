/*
 * Collects row ids per key and serialises them as groups, with a sparse directory that locates the
 * start of each block of groups. The map keeps the keys ascending whatever the order of the add()
 * calls, and files() relies on that for both parts. finish() wraps the two parts into one section.
 */
#include "tools/citywriter/index_writer.h"

#include <algorithm>
#include <stdexcept>

#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/key_directory_writer.h"

namespace citywriter {

// The rows are encoded first because G counts their bytes, not the rows: 2, 5, 300 gives 4.
bytes index_group(uint32_t key, const std::vector<uint32_t>& rows) {
    bytes list;
    for (uint32_t r : rows) put_packed_uint(list, r);
    bytes out;
    put_packed_uint(out, key);
    put_packed_uint(out, static_cast<uint32_t>(list.size()));
    put_bytes(out, list);
    return out;
}

index_writer::index_writer(uint32_t block_groups) : block_groups_(block_groups) {
    // files() takes a remainder by this number, so zero cannot be allowed.
    if (block_groups == 0) throw std::invalid_argument("block_groups must be at least 1");
}

// Repeated calls for a key merge: rows 5, 2 and then 2, 9 give 2, 5, 9.
index_writer& index_writer::add(uint32_t key, const std::vector<uint32_t>& rows) {
    std::vector<uint32_t>& g = groups_[key];
    g.insert(g.end(), rows.begin(), rows.end());
    std::sort(g.begin(), g.end());
    g.erase(std::unique(g.begin(), g.end()), g.end());
    return *this;
}

index_writer& index_writer::add(uint32_t key, uint32_t row) {
    return add(key, std::vector<uint32_t>{row});
}

index_writer::parts index_writer::files() const {
    parts out;
    std::vector<key_entry> blocks;
    uint32_t in_block = 0;
    uint32_t last = 0;
    for (const auto& [key, rows] : groups_) {
        // Must run before the group is appended, while the data size is still the group's offset.
        // With two groups per block, keys 1, 4, 9 give entries for 1 and 9.
        if (in_block == 0) blocks.push_back({key, static_cast<uint32_t>(out.data.size())});
        put_bytes(out.data, index_group(key, rows));
        in_block = (in_block + 1) % block_groups_;
        last = key;
    }
    // The last key visited is the largest. Without groups, "xdir" is just the end marker 0, 0.
    uint32_t end_key = groups_.empty() ? 0 : last + 1;
    out.xdir = key_directory8(blocks, end_key, static_cast<uint32_t>(out.data.size()));
    return out;
}

bytes index_writer::finish() const {
    parts p = files();
    block_directory_writer w;
    // "data" first: it may be empty, and an empty part may not end a directory.
    w.add("data", std::move(p.data)).add("xdir", std::move(p.xdir));
    return w.finish();
}

}  // namespace citywriter
