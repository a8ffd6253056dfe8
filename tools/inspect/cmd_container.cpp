// header, options, blocks: the container of a city file.
#include <cmath>

#include "storage/base_file.h"
#include "util/utf8.h"
#include "tools/inspect/inspect.h"

namespace norv_inspect {
namespace {

// Reads the first argument as UTF-8; the commands below call expect_args first, so that a missing
// file name is reported with the usage line and not as an exception from at().
std::u16string file_arg(const context& ctx) {
    return unicore::from_utf8(ctx.args.at(0));
}

long long day(double d) {
    return static_cast<long long>(std::llround(d));
}

int cmd_header(context& ctx) {
    expect_args(ctx, 1, "header FILE");
    NorvData::base_file file(file_arg(ctx));
    const NorvData::base_header& h = file.header();
    // The cast of arch makes the stream print a number even if the field has a character type.
    ctx.out << "name=" << escape(h.name) << "\n"
            << "bd=" << day(h.bd) << "\n"
            << "bvd=" << day(h.bvd) << "\n"
            << "mpd=" << day(h.mpd) << "\n"
            << "arch=" << static_cast<unsigned>(h.arch) << "\n"
            << "cpt=" << escape(h.cpt) << "\n"
            << "ic16=" << hex(h.ic16) << "\n"
            << "ic32=" << hex(h.ic32) << "\n";
    return 0;
}

int cmd_options(context& ctx) {
    expect_args(ctx, 1, "options FILE");
    NorvData::base_file file(file_arg(ctx));
    const NorvData::base_options& o = file.options();
    // Booleans are written as 1 or 0 whatever the stream's flags; msref puts its text and its four
    // values on one line, split by a bar.
    ctx.out << "maaon=" << (o.maaon ? 1 : 0) << "\n"
            << "maalc=" << o.maalc << "\n"
            << "mp3d=" << (o.mp3d ? 1 : 0) << "\n"
            << "aaao=" << (o.aaao ? 1 : 0) << "\n"
            << "abtct=" << o.abtct << "\n"
            << "trchc=" << o.trchc << "\n"
            << "msref=" << escape_ansi(o.msref_text) << "|" << o.msref[0] << "," << o.msref[1]
            << "," << o.msref[2] << "," << o.msref[3] << "\n";
    // One line per pair, so an empty list prints no dphcr line at all.
    for (const auto& [first, second] : o.dphcr)
        ctx.out << "dphcr=" << escape(first) << "|" << escape(second) << "\n";
    return 0;
}

int cmd_blocks(context& ctx) {
    expect_args(ctx, 1, "blocks FILE");
    NorvData::base_file file(file_arg(ctx));
    // Takes names and lengths from the directory alone, in its own order, without looking into a
    // block's contents.
    for (const auto& e : file.directory().entries())
        ctx.out << escape_ansi(e.name) << "\t" << e.view.length() << "\n";
    return 0;
}

NORV_INSPECT_COMMAND("header", cmd_header, "header FILE");
NORV_INSPECT_COMMAND("options", cmd_options, "options FILE");
NORV_INSPECT_COMMAND("blocks", cmd_blocks, "blocks FILE");

}  // namespace
}  // namespace norv_inspect
