// Column layouts of the table sections, for the rows command of norv-inspect.
//
// Each file that knows some tables registers their layouts with
// NORV_INSPECT_TABLE, so the tables of every area are added without a
// central list:
//   NORV_INSPECT_TABLE("street", {{"city", grouped_uint}, {"name", separate_text}, ...});
// Columns are listed in the order the rows command prints them.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "tools/inspect/inspect.h"

namespace norv_inspect {

// How a column stores its values (value file and value type).
enum class column_kind {
    separate_text,   // packed wide string per row, scrambled
    separate_uint,   // packed unsigned integer per row
    separate_int,    // 4-byte signed integer per row
    separate_bytes,  // one block per row, scrambled
    grouped_uint,    // runs of packed unsigned integers (also indexed foreign keys)
    grouped_flag,    // runs of one-byte flags
    grouped_text,    // runs of packed wide strings, scrambled
};

struct column_layout {
    const char* name;
    column_kind kind;
    bool required = true;  // an absent optional column prints as empty fields
};

struct table_layout {
    const char* section;
    std::vector<column_layout> columns;
};

struct table_layout_registrar {
    table_layout_registrar(const char* section, std::initializer_list<column_layout> columns);
};

// The registered layout of a section; null when none is known.
const table_layout* find_table_layout(std::string_view section);

}  // namespace norv_inspect

#define NORV_INSPECT_TABLE(section, ...)                                                           \
    static ::norv_inspect::table_layout_registrar NORV_INSPECT_CAT(norv_inspect_table_, __LINE__)( \
        section, __VA_ARGS__)
