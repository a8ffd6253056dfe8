/*
 * Lays out named byte blocks as one buffer: the packed length of a table, the table of names and
 * sizes, then the data in the order added. The add methods just collect entries and can be
 * chained; finish does the layout and leaves them unchanged. The CRC helpers work apart from this
 * and put a packed checksum before a payload.
 */
#include "tools/citywriter/block_directory_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace citywriter {

block_directory_writer& block_directory_writer::add(std::string name, bytes data) {
    entries_.emplace_back(std::move(name), std::move(data));
    return *this;
}

block_directory_writer& block_directory_writer::add_uint(std::string name, uint32_t value) {
    return add(std::move(name), packed_uint(value));
}

bytes block_directory_writer::finish() const {
    // An empty entry with no data after it would start at the very end of
    // the directory, where the reader refuses it ("invalid file view
    // bounds"): such a directory cannot be read back.
    for (auto it = entries_.rbegin(); it != entries_.rend() && it->second.empty(); ++it)
        throw std::invalid_argument("block directory entry \"" + it->first +
                                    "\" is empty and nothing follows it");
    bytes table;
    std::size_t total = 0;
    for (const auto& [name, data] : entries_) {
        put_packed_bytes(table, name);
        // No offset is stored, so a block's place follows from the sizes before it: after sizes 3
        // and 4 the next starts at 7 in the data.
        put_packed_uint(table, static_cast<uint32_t>(data.size()));
        total += data.size();
    }
    bytes out;
    out.reserve(table.size() + total + 5);
    put_packed_uint(out, static_cast<uint32_t>(table.size()));
    put_bytes(out, table);
    for (const auto& e : entries_) put_bytes(out, e.second);
    return out;
}

uint32_t crc32_of(const void* data, std::size_t size) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const auto* p = static_cast<const Bytef*>(data);
    // zlib takes the length as uInt, so larger data goes in pieces, each continuing the previous
    // crc.
    while (size > 0) {
        uInt step = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        crc = ::crc32(crc, p, step);
        p += step;
        size -= step;
    }
    return static_cast<uint32_t>(crc);
}

bytes crc_section(const bytes& payload) {
    bytes out = packed_uint(crc32_of(payload.data(), payload.size()));
    out.reserve(out.size() + payload.size());
    put_bytes(out, payload);
    return out;
}

}  // namespace citywriter
