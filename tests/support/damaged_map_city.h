// A city file whose map draws with an error: three squares in one map table,
// their shape block overwritten with 0xFF after it was written.  Commands
// that draw it must report the drawing error, not success.
#pragma once

#include <algorithm>
#include <string>

#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/graphlib_writer.h"
#include "tools/citywriter/map_tables_writer.h"
#include "tools/citywriter/mapdb_table_writer.h"

namespace norv_test {

// The project's extent is -1000..1000 on both axes; the squares lie at
// 0..100.  Empty when the block could not be found again (a writer change).
inline citywriter::bytes city_with_a_damaged_map() {
    using namespace citywriter;
    shape square;
    square.layer = 30;
    shape_part ring;
    ring.kind = 2;
    ring.points = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    square.parts.push_back(ring);
    map_table t;
    t.name = "T";
    t.fields.push_back(map_field::oid_field({1, 2, 3}));
    t.fields.push_back(map_field::shape_field("SHAPE", {square, square, square}));
    map_database_writer w;
    w.add_table(t);
    std::string project =
        "<p name=\"t\" MinX=\"-1000\" MinY=\"-1000\" MaxX=\"1000\" MaxY=\"1000\">"
        "<layer ID=\"30\" table=\"T\" SgnArea=\"1\"/></p>";
    w.add_file("_PROJECT", bytes(project.begin(), project.end()));
    w.add_file("_GRAPHLIB", default_graphlib());
    bytes db = w.finish();
    uint32_t unpacked = 0;
    bytes block = encode_field_block(t.fields[1], 0, 3, &unpacked);
    auto at = std::search(db.begin(), db.end(), block.begin(), block.end());
    if (at == db.end()) return {};
    std::fill(at, at + static_cast<std::ptrdiff_t>(block.size()), 0xFF);
    city_file_writer c;
    c.blocks.add("map", db);
    return c.finish();
}

}  // namespace norv_test
