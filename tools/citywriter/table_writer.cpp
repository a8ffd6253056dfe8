/*
 * Collects named sections in the order they are added and passes them to a block directory writer
 * when finish() is called. dictionary_section() builds its table this way and leaves out the
 * map_oid column when there are no ids.
 */
#include "tools/citywriter/table_writer.h"

#include <stdexcept>

#include "tools/citywriter/block_directory_writer.h"

namespace citywriter {

table_writer& table_writer::add(const column& c) {
    return add_raw(c.name, column_section(c));
}

table_writer& table_writer::add_raw(std::string name, bytes section) {
    parts_.emplace_back(std::move(name), std::move(section));
    return *this;
}

bytes table_writer::finish() const {
    block_directory_writer w;
    for (const auto& [name, section] : parts_) w.add(name, section);
    return w.finish();
}

bytes dictionary_section(const std::vector<std::u16string>& names, uint32_t block_rows,
                         const std::vector<uint32_t>& map_oids) {
    table_writer t;
    t.add(column::text("name", names, block_rows));
    if (!map_oids.empty()) {
        // The ids pair with the names by row, so 3 names with 2 ids throw.
        if (map_oids.size() != names.size())
            throw std::invalid_argument("one map_oid per name is needed");
        t.add(column::unsigned_values("map_oid", map_oids, block_rows));
    }
    return t.finish();
}

}  // namespace citywriter
