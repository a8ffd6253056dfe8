/*
 * Maps section names to column layouts, filled by static registrars and searched by name.
 */
#include "tools/inspect/table_layout.h"

#include <map>
#include <string>

namespace norv_inspect {
namespace {

std::map<std::string, table_layout, std::less<>>& layouts() {
    static std::map<std::string, table_layout, std::less<>> all;
    return all;
}

}  // namespace

table_layout_registrar::table_layout_registrar(const char* section,
                                               std::initializer_list<column_layout> columns) {
    // Registering a section again replaces its earlier layout.
    layouts()[section] = table_layout{section, columns};
}

// The pointer refers to the stored entry; the caller does not own it.
const table_layout* find_table_layout(std::string_view section) {
    auto it = layouts().find(section);
    return it == layouts().end() ? nullptr : &it->second;
}

}  // namespace norv_inspect
