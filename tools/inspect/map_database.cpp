/*
 * Opens the map database from a whole file or from one block inside a city file, and rejects it
 * when its top reader counts no entries.
 */
#include "tools/inspect/map_database.h"

#include <stdexcept>

#include "storage/base_file.h"
#include "util/utf8.h"

namespace norv_inspect {

std::unique_ptr<VLDatabase> open_map_database(const context& ctx) {
    const std::string& name = ctx.args.at(0);
    std::u16string path = unicore::from_utf8(name);
    auto db = std::make_unique<VLDatabase>(path);
    if (ctx.mapdb) {
        db->open(0);
    } else {
        NorvData::base_file file(path);
        unicore::file_view map = file.map_block();
        // Only numbers are passed on; file and map end with this branch.
        db->open(map.offset(), map.length());
    }
    if (db->top_reader().count() == 0)
        throw std::runtime_error(ctx.mapdb ? "not a map database: " + name
                                           : "not a map database: the block \"map\" of " + name);
    return db;
}

}  // namespace norv_inspect
