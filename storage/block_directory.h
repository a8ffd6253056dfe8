// Block directory: a table of names and lengths followed by the parts' bytes.
//
// Stored format (packed unsigned integers):
//   S                 size of the name table; 0 = empty directory
//   name table        S bytes of entries: name (packed byte string), length D
//   data area         the entries' data, back to back, in name-table order
//
// In memory the entries are sorted by name in byte order (shorter first on a
// common prefix); each holds a window onto its data that shares the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/file_view.h"

namespace NorvData {

class block_directory {
public:
    struct entry {
        std::string name;
        unicore::file_view view;
    };

    explicit block_directory(const unicore::file_view& view);

    // Exact, case-sensitive lookup; null when absent.
    const unicore::file_view* find(std::string_view name) const;
    // Like find; an absent name throws "unavailable part requested".
    const unicore::file_view& at(std::string_view name) const;
    // Reads a packed unsigned integer from the start of the entry; false when absent.
    bool read_uint(std::string_view name, uint32_t& out) const;

    // Entries in name order.
    const std::vector<entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<entry> entries_;
};

// Byte order of names: unsigned bytes one by one, the shorter first on a tie.
inline bool name_less(std::string_view a, std::string_view b) {
    return a < b;  // std::char_traits<char>::compare compares as unsigned char
}

}  // namespace NorvData
