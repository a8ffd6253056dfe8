// The program's string table (resources/strings.txt, built into the program).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace unicore {

// The text of the string-table entry, empty when the id has none.
std::u16string load_resource_string(std::uint32_t id);

// One parsed entry of a string-table text.
struct string_table_entry {
    std::uint32_t id;
    std::u16string text;
};

// Parses the string-table format: one "id<TAB>text" a line, "\n", "\t" and
// "\\" escapes, '#' comments and blank lines.  Malformed lines (no id, no tab,
// a bad escape, a repeated id, text that is not UTF-8) are listed by their
// 1-based line numbers in bad_lines and skipped.
std::vector<string_table_entry> parse_string_table(std::string_view text,
                                                   std::vector<std::size_t>* bad_lines);

// The string-table text compiled into the program.
std::string_view builtin_string_table();

}  // namespace unicore
