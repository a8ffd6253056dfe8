/*
 * Opens the sub-files of a column or index section and gathers them in one column_files object,
 * which the readers made from the service share.
 */
#include "storage/column_service.h"

#include "util/exception.h"

namespace NorvData {

block_directory column_directory(const block_directory& table, std::string_view column) {
    return block_directory(table.at(column));
}

srv_data_file_gen_base::srv_data_file_gen_base(const block_directory& section,
                                               std::string_view dir_name, bool indexed) {
    auto files = std::make_shared<column_files>();
    const unicore::file_view& dir = section.at(dir_name);
    files->data = section.at("data");
    // Needs files->data set above, since its length is passed on.
    files->dir = std::make_shared<key_directory>(dir, 8, files->data.length());
    if (indexed) {
        files->idir = std::make_shared<key_directory>(section.at("idir"), 4, 0);
        // Each "idir" entry belongs to the "dir" entry at the same position.
        if (files->idir->blocks() != files->dir->blocks())
            throw tstd::tmsgexception(u"invalid directory size");
    }
    // Assigned last, so files_ only receives a set that passed the checks above.
    files_ = std::move(files);
}

}  // namespace NorvData
