// index: the row ids stored under one key of an index section.
#include "storage/base_file.h"
#include "storage/index.h"
#include "util/utf8.h"
#include "tools/inspect/inspect.h"

namespace norv_inspect {
namespace {

// Prints the row ids under KEY on one line, separated by spaces; an absent
// key gives an empty line.
int cmd_index(context& ctx) {
    expect_args(ctx, 3, "index FILE SECTION KEY");
    uint32_t key = static_cast<uint32_t>(parse_int(ctx.args[2], 0, 0xFFFFFFFFll));
    NorvData::base_file file(unicore::from_utf8(ctx.args[0]));
    const unicore::file_view* section = file.tables().directory().find(ctx.args[1]);
    if (!section) throw std::runtime_error("no such section: " + ctx.args[1]);
    NorvData::srv_idx_impl index{NorvData::block_directory(*section)};
    auto cursor = index.open_cursor();
    if (cursor->seek(key)) {
        ctx.out << cursor->current_row();
        while (cursor->next()) ctx.out << ' ' << cursor->current_row();
    }
    ctx.out << '\n';
    return 0;
}

NORV_INSPECT_COMMAND("index", cmd_index, "index FILE SECTION KEY");

}  // namespace
}  // namespace norv_inspect
