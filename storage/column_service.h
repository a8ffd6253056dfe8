// Column services: the sub-files of one column (or index) section and the
// factory of their data readers.
//
// A column section is a block directory:
//   "dir"   key directory, 8-byte entries (first row of a block, data offset)
//   "data"  the values
//   "idir"  key directory, 4-byte entries (value of each block's first row);
//           only in indexed foreign-key columns, whose rows are sorted by value
//   "xdir"  key directory of an index, 8-byte entries (first key of a block),
//           in place of "dir"
// A missing sub-file throws "unavailable part requested"; the directories are
// checked when the service is made (key_directory).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "storage/block_directory.h"
#include "storage/data_file.h"

namespace NorvData {

// The block directory of one column of a table section; an absent column
// throws "unavailable part requested".
block_directory column_directory(const block_directory& table, std::string_view column);

class srv_data_file_gen_base {
public:
    srv_data_file_gen_base(const srv_data_file_gen_base&) = delete;
    srv_data_file_gen_base& operator=(const srv_data_file_gen_base&) = delete;
    virtual ~srv_data_file_gen_base() = default;

    // A new reader with its own buffers.
    data_file open_data_file(uint32_t window) const { return data_file(files_, window); }
    data_file open_data_file_64k() const { return open_data_file(65536); }
    data_file open_data_file_32k() const { return open_data_file(32768); }
    data_file open_data_file_16k() const { return open_data_file(16384); }
    data_file open_data_file_8k() const { return open_data_file(8192); }

    uint32_t first_key() const { return files_->dir->first_key(); }
    uint32_t end_key() const { return files_->dir->end_key(); }
    uint32_t row_count() const { return end_key() - first_key(); }
    const std::shared_ptr<const column_files>& files() const { return files_; }

protected:
    srv_data_file_gen_base(const block_directory& section, std::string_view dir_name, bool indexed);

    std::shared_ptr<const column_files> files_;
};

// A column with "dir" and "data".
class srv_fld_data_file_gen : public srv_data_file_gen_base {
public:
    using data_file = NorvData::data_file;
    explicit srv_fld_data_file_gen(const block_directory& column)
        : srv_data_file_gen_base(column, "dir", false) {}

protected:
    srv_fld_data_file_gen(const block_directory& column, bool indexed)
        : srv_data_file_gen_base(column, "dir", indexed) {}
};

// An indexed foreign-key column: adds "idir".
class srv_ifld_data_file_gen : public srv_fld_data_file_gen {
public:
    using data_file = indexed_data_file;
    explicit srv_ifld_data_file_gen(const block_directory& column)
        : srv_fld_data_file_gen(column, true) {}

    indexed_data_file open_data_file(uint32_t window) const {
        return indexed_data_file(files_, window);
    }
    indexed_data_file open_data_file_64k() const { return open_data_file(65536); }
    indexed_data_file open_data_file_32k() const { return open_data_file(32768); }
    indexed_data_file open_data_file_16k() const { return open_data_file(16384); }
    indexed_data_file open_data_file_8k() const { return open_data_file(8192); }
};

// An index with "xdir" and "data".
class srv_idx_data_file_gen : public srv_data_file_gen_base {
public:
    using data_file = NorvData::data_file;
    explicit srv_idx_data_file_gen(const block_directory& index)
        : srv_data_file_gen_base(index, "xdir", false) {}
};

}  // namespace NorvData
