/*
 * Parses a stored name table into entries, each with a window onto its own data, and looks them up
 * by name. The constructor does all the parsing and leaves the entries sorted; find() relies on
 * that order for its binary search, and at() and read_uint() build on find().
 */
#include "storage/block_directory.h"

#include <algorithm>
#include <stdexcept>

namespace NorvData {

block_directory::block_directory(const unicore::file_view& view) {
    auto [size, p] = view.read_packed_uint_at(0);
    if (size == 0) return;
    // The name table is read whole; the sub-window checks it fits in the view
    // before anything of that size is allocated.
    std::vector<uint8_t> table = view.sub_view(p, size).read_all();
    if (table.size() != size) unicore::throw_read_beyond_eof();
    // Offsets run on in 64 bits so that the sum cannot wrap before the check below. With the data
    // area at 9, lengths 5 and 3 give windows at 9 and 14.
    uint64_t data = uint64_t(p) + size;
    unicore::memory_reader r(table);
    while (r.position() < size) {
        std::vector<uint8_t> name = unicore::read_packed_bytes(r);
        uint32_t length = unicore::read_packed_uint(r);
        if (data > 0xFFFFFFFFull) throw std::runtime_error("invalid file view bounds");
        entries_.push_back({std::string(name.begin(), name.end()),
                            view.sub_view(static_cast<uint32_t>(data), length)});
        data += length;
    }
    // Stable, so among duplicate names find() returns the one stored first.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const entry& a, const entry& b) { return name_less(a.name, b.name); });
}

const unicore::file_view* block_directory::find(std::string_view name) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                               [](const entry& e, std::string_view n) { return name_less(e.name, n); });
    if (it == entries_.end() || it->name != name) return nullptr;
    return &it->view;
}

const unicore::file_view& block_directory::at(std::string_view name) const {
    const unicore::file_view* v = find(name);
    if (!v) throw std::runtime_error("unavailable part requested");
    return *v;
}

bool block_directory::read_uint(std::string_view name, uint32_t& out) const {
    const unicore::file_view* v = find(name);
    if (!v) return false;
    out = v->read_packed_uint_at(0).first;
    return true;
}

}  // namespace NorvData
