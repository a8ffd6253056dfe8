// Writer-made table sections opened for reading, shared by the table tests.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "storage/block_directory.h"
#include "storage/column_service.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/key_directory_writer.h"
#include "tools/citywriter/table_writer.h"

namespace norv_test {

// One table section in a file of its own, parsed as a block directory.
struct opened_table {
    explicit opened_table(const citywriter::bytes& section)
        : file(section), view(unicore::file_view::open(file.wpath())), table(view) {}
    explicit opened_table(const citywriter::table_writer& w) : opened_table(w.finish()) {}

    NorvData::block_directory column(const std::string& name) const {
        return NorvData::column_directory(table, name);
    }

    temp_file file;
    unicore::file_view view;
    NorvData::block_directory table;
};

// The text of the exception f throws; empty when it throws none.
template <class F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace norv_test
