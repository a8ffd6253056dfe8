// Writer of table sections (readers: the tables built on storage/column_service.h).
//
// A table section is a block directory with one column section per column
// (column_writer.h), named by the column.  Dictionaries are tables with a
// text column "name" and, for map dictionaries, a column "map_oid".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/citywriter/column_writer.h"

namespace citywriter {

class table_writer {
public:
    table_writer& add(const column& c);
    // Adds a prepared (possibly damaged) part, for tests.
    table_writer& add_raw(std::string name, bytes section);

    bytes finish() const;

private:
    std::vector<std::pair<std::string, bytes>> parts_;
};

// A dictionary section: "name" (separate text) and, when map_oids is not
// empty, "map_oid" (separate unsigned, one per name).
bytes dictionary_section(const std::vector<std::u16string>& names, uint32_t block_rows = 256,
                         const std::vector<uint32_t>& map_oids = {});

}  // namespace citywriter
