// The map database a map command reads: the block "map" of a city file, or
// with --mapdb the file itself.
#pragma once

#include <memory>

#include "storage/mapdb/database.h"
#include "tools/inspect/inspect.h"

namespace norv_inspect {

// Opens FILE (ctx.args[0]).  A container in which not one entry is found is
// refused ("not a map database: ..."): any file at all, an empty one or a
// city file given with --mapdb, would otherwise read as an empty database.
std::unique_ptr<VLDatabase> open_map_database(const context& ctx);

}  // namespace norv_inspect
