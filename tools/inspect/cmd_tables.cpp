// tables, rows, index: the table and index sections of the block "data".
#include <algorithm>

#include "storage/base_file.h"
#include "storage/util/exception.h"
#include "storage/util/utf8.h"
#include "tools/inspect/inspect.h"
#include "tools/inspect/table_layout.h"

namespace norv_inspect {
namespace {

NorvData::table_cache& data_tables(NorvData::base_file& file, bool quick) {
    return quick ? file.quick_tables() : file.tables();
}

bool is_index(const NorvData::block_directory& section) {
    return section.find("xdir") != nullptr;
}

// Row count of a column: the key of the end marker of its "dir" minus the first key.
uint32_t column_rows(const NorvData::block_directory& column) {
    const unicore::file_view& dir = column.at("dir");
    if (dir.length() == 0 || dir.length() % 8 != 0)
        throw tstd::tmsgexception(u"invalid directory size");
    uint32_t first = dir.read_u32_at(0).first;
    uint32_t end = dir.read_u32_at(dir.length() - 8).first;
    return end >= first ? end - first : 0;
}

// A table's row count: that of its first column in layout order when the
// layout is known, else that of its first column sub-section.
uint32_t table_rows(const std::string& name, const NorvData::block_directory& section) {
    if (const table_layout* layout = find_table_layout(name)) {
        for (const column_layout& c : layout->columns)
            if (const unicore::file_view* v = section.find(c.name))
                return column_rows(NorvData::block_directory(*v));
    }
    for (const auto& e : section.entries()) {
        NorvData::block_directory column(e.view);
        if (column.find("dir")) return column_rows(column);
    }
    return 0;
}

int cmd_tables(context& ctx) {
    bool quick = take_flag(ctx, "--quick");
    expect_args(ctx, 1, "tables FILE [--quick]");
    NorvData::base_file file(unicore::from_utf8(ctx.args[0]));
    const NorvData::block_directory& data = data_tables(file, quick).directory();
    for (const auto& e : data.entries()) {
        NorvData::block_directory section(e.view);
        ctx.out << escape_ansi(e.name) << "\t";
        if (is_index(section))
            ctx.out << "index\n";
        else
            ctx.out << table_rows(e.name, section) << "\n";
    }
    return 0;
}

NORV_INSPECT_COMMAND("tables", cmd_tables, "tables FILE [--quick]");

}  // namespace
}  // namespace norv_inspect
