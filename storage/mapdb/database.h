// VLDatabase: the map database of a city, the top-level container of the
// block "map" of its data file (or a bare file opened at offset 0).  Its
// entries are named sub-files ("_PROJECT", "_GRAPHLIB", "<table>_LOGO",
// "<table>.meta", "<table>.spidx") and the tables (entries of kind 1), found
// by name; the tables are listed in the sorted order of their names.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "storage/mapdb/db_reader.h"
#include "storage/mapdb/table.h"

class VLDatabase {
public:
    explicit VLDatabase(std::u16string path = {});
    ~VLDatabase();
    VLDatabase(const VLDatabase&) = delete;
    VLDatabase& operator=(const VLDatabase&) = delete;

    // Opens the file at path (closing a database open with another path); a
    // database already open with that path is left as it is.  The container
    // starts at offset; length, when not 0, bounds it (the size of the block).
    void open(const std::u16string& path, uint32_t offset, uint32_t length = 0);
    // Opens the remembered path.
    void open(uint32_t offset, uint32_t length = 0);
    // Reads an open descriptor, which stays the caller's; the database must be closed.
    void open(int handle, uint32_t offset, uint32_t length = 0);
    void open_at(std::unique_ptr<IDataInputStream> stream, uint32_t offset, uint32_t length = 0);
    void close();
    bool is_open() const { return top_ != nullptr; }

    const std::u16string& path() const { return path_; }
    // Compares with each table's name (by_name) or caption in ASCII-case-blind
    // fashion; "Database not open" when closed.
    VLTable* find_table(const char* text, bool by_name, int* position = nullptr);
    // The payload window of a sub-file (exact name); "Database not open" when closed.
    std::unique_ptr<VLLimitedInputStream> open_file(const char* name,
                                                    uint8_t* header_copy = nullptr);
    VLDBFileReader& top_reader();

    std::size_t table_count() const { return tables_.size(); }
    VLTable* table(std::size_t i) const { return tables_[i].get(); }
    // The union of every table's extent (opens every table).
    GeoRect extent();

private:
    std::u16string path_;
    std::unique_ptr<IDataInputStream> stream_;
    std::unique_ptr<VLDBFileReader> top_;
    std::vector<std::unique_ptr<VLTable>> tables_;
};

// ASCII letters compared without case, other bytes exactly.
bool vl_equal_ignoring_ascii_case(const std::string& a, const char* b);
