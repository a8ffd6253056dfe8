// styles, stylesample: the graphic-style library "_GRAPHLIB" of a city's
// map database, listed, and one style drawn into a PNG so that a person can
// look at it.
#include <iostream>
#include <memory>
#include <vector>

#include "map/style/graph_library.h"
#include "platform/gdi/picture_bitmap.h"
#include "platform/gdi/recorder.h"
#include "tools/inspect/inspect.h"
#include "tools/inspect/map_database.h"
#include "util/utf8.h"

namespace norv_inspect {
namespace {

const char* const kKindNames[4] = {"symbol", "pen", "brush", "font"};

// The stream bytes; empty when the map database has no style library.
std::vector<uint8_t> graphlib_bytes(const context& ctx) {
    std::unique_ptr<VLDatabase> db = open_map_database(ctx);
    std::unique_ptr<VLLimitedInputStream> s = db->open_file("_GRAPHLIB");
    std::vector<uint8_t> out;
    if (!s) return out;
    // The window is bounded by the block that holds it.
    out.resize(s->length());
    uint32_t n = out.empty() ? 0 : s->read(out.data(), static_cast<uint32_t>(out.size()));
    out.resize(n);
    return out;
}

void load(const context& ctx, GraphLibrary& lib) {
    std::vector<uint8_t> stream = graphlib_bytes(ctx);
    if (!stream.empty() && !lib.Load(stream.data(), stream.size()))
        throw std::runtime_error("style library truncated");
}

int cmd_styles(context& ctx) {
    expect_args(ctx, 1, "styles FILE");
    GraphLibrary lib;
    GraphLibrary::SetErrorReporter([](const std::u16string& text, const std::u16string&) {
        std::cerr << "warning: " << unicore::to_utf8(text) << "\n";
    });
    load(ctx, lib);
    for (int kind = 0; kind < 4; ++kind)
        for (const auto& [id, obj] : lib.Objects(kind))
            if (obj)
                ctx.out << kKindNames[kind] << "\t" << id << "\t" << escape_ansi(obj->name) << "\n";
    return 0;
}

int kind_arg(const std::string& text) {
    for (int k = 0; k < 4; ++k)
        if (text == kKindNames[k]) return k;
    return static_cast<int>(parse_int(text, 0, 3));
}

// A 320 x 160 sample: a symbol at three points, a pen along a zigzag, a
// brush over a pentagon, a font along a line and as a plain label.
void draw_sample(GraphLibrary& lib, HDC dc, int kind, int32_t id) {
    lib.SetScale(1.0, dc);
    switch (kind) {
        case 0: {
            POINT pts[3] = {{80, 80}, {160, 80}, {240, 80}};
            lib.DrawSymbols(dc, pts, 3, id, false, 0);
            break;
        }
        case 1: {
            POINT pts[5] = {{20, 120}, {90, 40}, {160, 120}, {230, 40}, {300, 120}};
            lib.DrawPolyline(dc, pts, 5, id, false);
            break;
        }
        case 2: {
            POINT pts[5] = {{160, 15}, {290, 65}, {240, 145}, {80, 145}, {30, 65}};
            INT counts[1] = {5};
            lib.FillArea(dc, pts, counts, 1, id, false);
            break;
        }
        case 3: {
            POINT line[2] = {{20, 70}, {300, 50}};
            lib.DrawText(dc, line, 2, "\xCE\xE1\xF0\xE0\xE7\xE5\xF6 Sample", id, false, 0);
            POINT at{20, 110};
            lib.DrawText(dc, &at, 1, "AaBbCc 123", id, false, 10);
            break;
        }
    }
    lib.ResetGdi(dc);
}

int cmd_stylesample(context& ctx) {
    const char* usage = "stylesample FILE KIND ID --out PNG";
    std::string out_path;
    if (!take_option(ctx, "--out", out_path)) usage_error(std::string("usage: ") + usage);
    expect_args(ctx, 3, usage);
    int kind = kind_arg(ctx.args[1]);
    auto id = static_cast<int32_t>(parse_int(ctx.args[2], INT32_MIN, INT32_MAX));
    GraphLibrary lib;
    load(ctx, lib);
    if (id >= 0 && !lib.Find(kind, id))
        throw std::runtime_error("no " + std::string(kKindNames[kind]) + " style " + ctx.args[2]);
    HDC dc = gdi::CreateRecordingDC(320, 160);
    draw_sample(lib, dc, kind, id);
    bool ok = gdi::save_png(dc, out_path);
    DeleteDC(dc);
    if (!ok) throw std::runtime_error("cannot write " + out_path);
    return 0;
}

NORV_INSPECT_COMMAND("styles", cmd_styles, "styles FILE");
NORV_INSPECT_COMMAND("stylesample", cmd_stylesample, "stylesample FILE KIND ID --out PNG");

}  // namespace
}  // namespace norv_inspect
