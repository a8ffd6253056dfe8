// tables, rows: the table and index sections of the block "data".
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "storage/base_file.h"
#include "util/exception.h"
#include "util/utf8.h"
#include "tools/inspect/inspect.h"
#include "tools/inspect/table_layout.h"
#include "tools/inspect/table_rows.h"

namespace norv_inspect {
namespace {

// Lists the sections of a city file's table directory, or prints one table section row by row.
// Both commands get the directory here, from either the quick or the full table cache, which
// belongs to the file object, so that object has to outlive the reference. The listing tells
// indexes from tables and counts a table's rows through one of its columns. The row dump needs a
// known layout: it opens a printer for each column and moves them all through the same row
// numbers.
NorvData::table_cache& data_tables(NorvData::base_file& file, bool quick) {
    return quick ? file.quick_tables() : file.tables();
}

// An index is recognised by its "xdir" entry, whatever the section is called.
bool is_index(const NorvData::block_directory& section) {
    return section.find("xdir") != nullptr;
}

// A table's row count: that of its first column in layout order when the
// layout is known, else that of its first column sub-section.
uint32_t table_rows(const std::string& name, const NorvData::block_directory& section) {
    if (const table_layout* layout = find_table_layout(name)) {
        // Columns missing from the section are skipped. If none of the layout's columns is there,
        // the scan below still gets its turn.
        for (const column_layout& c : layout->columns)
            if (const unicore::file_view* v = section.find(c.name))
                return column_row_count(NorvData::block_directory(*v));
    }
    for (const auto& e : section.entries()) {
        NorvData::block_directory column(e.view);
        // An entry counts as a column when it holds a "dir"; others are passed over, and a section
        // without one reports 0 rows.
        if (column.find("dir")) return column_row_count(column);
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

// The section's columns in layout order; an absent optional column has no printer.
std::vector<std::unique_ptr<column_printer>> open_columns(
    const table_layout& layout, const NorvData::block_directory& section) {
    std::vector<std::unique_ptr<column_printer>> columns;
    for (const column_layout& c : layout.columns) {
        const unicore::file_view* v = c.required ? &section.at(c.name) : section.find(c.name);
        // An absent column still takes a slot, as a null pointer, so that index i means the same
        // column here and in the layout.
        columns.push_back(v ? open_column_printer(NorvData::block_directory(*v), c.kind) : nullptr);
    }
    return columns;
}

int cmd_rows(context& ctx) {
    bool quick = take_flag(ctx, "--quick");
    expect_args(ctx, 2, "rows FILE SECTION [--quick]");
    NorvData::base_file file(unicore::from_utf8(ctx.args[0]));
    const std::string& name = ctx.args[1];
    const table_layout* layout = find_table_layout(name);
    if (!layout) throw std::runtime_error("unknown table section: " + name);
    NorvData::block_directory section(data_tables(file, quick).directory().at(name));
    auto columns = open_columns(*layout, section);
    // The first column present sets the row range for the whole table; the others have to follow
    // it.
    const column_printer* first = nullptr;
    for (const auto& c : columns)
        if (c && !first) first = c.get();
    // A damaged table may claim millions of rows: they go out as they are
    // read, not gathered first.
    ctx.stream();
    ctx.out << "row";
    for (const column_layout& c : layout->columns) ctx.out << "\t" << c.name;
    ctx.out << "\n";
    // Without any column there is no row range, so the output ends after the heading.
    if (!first) return 0;
    for (uint32_t row = first->first_row(); row < first->end_row(); ++row) {
        ctx.out << row;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            ctx.out << "\t";
            // The tab is already out, so an absent column leaves an empty cell and later values
            // stay under their headings: with the second of three absent, a row reads "5", "a",
            // "", "c".
            if (!columns[i]) continue;
            // A column that lacks a row of the first one's range ends the command with an error,
            // after the earlier rows and part of this one have been written.
            if (!columns[i]->seek(row))
                throw std::runtime_error(std::string("column ") + layout->columns[i].name +
                                         " has no row " + std::to_string(row));
            columns[i]->print(ctx.out);
        }
        ctx.out << "\n";
    }
    return 0;
}

NORV_INSPECT_COMMAND("tables", cmd_tables, "tables FILE [--quick]");
NORV_INSPECT_COMMAND("rows", cmd_rows, "rows FILE SECTION [--quick]");

}  // namespace
}  // namespace norv_inspect
