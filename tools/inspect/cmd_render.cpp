// norv-inspect render FILE --extent MINX,MINY,MAXX,MAXY --size WxH [--aa] [--3d]
//                     [--select TABLE:OID,...] [--repeat N] --out OUT.png
//   draws the map of an extent into a picture of that size (a desktop of
//   that size at 96 pixels per inch); with --repeat N the extent is drawn N
//   more times and frame_ms=<median of those N> is printed on standard error.
// norv-inspect hit FILE --extent ... --size WxH --at X,Y
//   prints the hit triples (layer id, oid, part) under a device point,
//   topmost first.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>

#include "map/base_layer.h"
#include "map/map_project_impl.h"
#include "map/screen.h"
#include "platform/gdi/picture_bitmap.h"
#include "storage/base_file.h"
#include "storage/util/utf8.h"
#include "tools/inspect/inspect.h"

namespace norv_inspect {
namespace {

constexpr const char* kRenderUsage =
    "render FILE --extent MINX,MINY,MAXX,MAXY --size WxH [--aa] [--3d] "
    "[--select TABLE:OID,...] [--repeat N] --out OUT.png";
constexpr const char* kHitUsage = "hit FILE --extent MINX,MINY,MAXX,MAXY --size WxH --at X,Y";

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, sep)) out.push_back(part);
    return out;
}

struct view {
    std::unique_ptr<NorvData::base_file> file;
    std::unique_ptr<VLMapProjectImpl> project;
    std::unique_ptr<TScreen> screen;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    ~view() {
        if (dc) {
            SelectObject(dc, old);
            DeleteDC(dc);
        }
        if (bitmap) DeleteObject(bitmap);
    }
};

// Opens the map of a city file and a screen showing the extent.
void open_view(context& ctx, const char* usage, view& v) {
    std::string extent, size;
    if (!take_option(ctx, "--extent", extent) || !take_option(ctx, "--size", size))
        usage_error(std::string("usage: ") + usage);
    std::vector<std::string> e = split(extent, ',');
    std::vector<std::string> s = split(size, 'x');
    if (e.size() != 4 || s.size() != 2) usage_error(std::string("usage: ") + usage);
    int32_t minx = int32_t(parse_int(e[0], INT32_MIN, INT32_MAX));
    int32_t miny = int32_t(parse_int(e[1], INT32_MIN, INT32_MAX));
    int32_t maxx = int32_t(parse_int(e[2], INT32_MIN, INT32_MAX));
    int32_t maxy = int32_t(parse_int(e[3], INT32_MIN, INT32_MAX));
    int w = int(parse_int(s[0], 1, 8192)), h = int(parse_int(s[1], 1, 8192));
    if (minx >= maxx || miny >= maxy) usage_error("the extent is empty");
    ScreenDevice device;
    device.width_px = w;
    device.height_px = h;
    device.width_mm = w * 25.4 / 96;
    device.height_mm = h * 25.4 / 96;
    SetDesktopDevice(device);

    const std::string& path = ctx.args.at(0);
    v.file = std::make_unique<NorvData::base_file>(unicore::from_utf8(path));
    unicore::file_view block = v.file->map_block();
    v.project = std::make_unique<VLMapProjectImpl>();
    if (v.project->OpenFileBlock(unicore::from_utf8(path), block.offset(), block.length()) != 0)
        throw std::runtime_error("cannot open the map: " + v.project->LoadError());
    v.dc = CreateCompatibleDC(nullptr);
    v.bitmap = CreateCompatibleBitmap(nullptr, w, h);  // a colour bitmap, as the screen has
    v.old = SelectObject(v.dc, v.bitmap);
    RECT page{0, 0, w, h};
    v.screen = std::make_unique<TScreen>(v.project.get(), device.PixelsPerMillimetre(), page,
                                         v.project->GetStartScale());
    v.screen->SetDrawingDC(v.dc);
    v.screen->SetVisibleRect(GeoRect(minx, miny, maxx, maxy));
}

void draw_once(view& v) {
    HBRUSH back = CreateSolidBrush(static_cast<COLORREF>(v.project->GetOption(kOptBackground)));
    RECT all;
    v.screen->GetDeviceRect(&all);
    FillRect(v.dc, &all, back);
    DeleteObject(back);
    v.screen->PrepareClipping();
    v.project->Draw(v.screen.get(), 0, kDrawScreen, nullptr);
}

int run_render(context& ctx) {
    bool aa = take_flag(ctx, "--aa");
    bool raised = take_flag(ctx, "--3d");
    std::string select, repeat_text, out;
    bool has_select = take_option(ctx, "--select", select);
    bool has_repeat = take_option(ctx, "--repeat", repeat_text);
    if (!take_option(ctx, "--out", out)) usage_error(std::string("usage: ") + kRenderUsage);
    view v;
    open_view(ctx, kRenderUsage, v);
    expect_args(ctx, 1, kRenderUsage);
    if (out.size() < 4 || out.substr(out.size() - 4) != ".png")
        usage_error("only PNG output is supported: " + out);
    int repeat = has_repeat ? int(parse_int(repeat_text, 0, 100000)) : 0;
    v.project->SetAntiAliasing(aa);
    if (raised)
        for (IVLMapLayer* l : v.project->Layers())
            if (l->GetTable() == "building") l->SetPseudo3D(true, true);
    if (has_select) {
        IVLSelection* sel = v.project->GetSelectionSet()->GetOrCreateSelection("default");
        for (const std::string& item : split(select, ',')) {
            std::size_t colon = item.find(':');
            if (colon == std::string::npos) usage_error("--select wants TABLE:OID items");
            IVLMapLayer* layer = v.project->FindLayerByTable(item.substr(0, colon), true);
            if (!layer) throw std::runtime_error("no layer draws the table " + item.substr(0, colon));
            int32_t oid = int32_t(parse_int(item.substr(colon + 1), 1, INT32_MAX));
            GeoObject* o = layer->GetObject(oid, true);
            if (!o) throw std::runtime_error("no object " + item);
            sel->AddGeoObject(o);
        }
    }
    draw_once(v);
    if (repeat > 0) {
        std::vector<double> times;
        for (int i = 0; i < repeat; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            draw_once(v);
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count());
        }
        std::sort(times.begin(), times.end());
        std::cerr << "frame_ms=" << times[times.size() / 2] << "\n";
    }
    if (!gdi::save_png(v.dc, out)) throw std::runtime_error("cannot write " + out);
    ctx.out << "wrote " << out << "\n";
    return 0;
}

int run_hit(context& ctx) {
    std::string at;
    if (!take_option(ctx, "--at", at)) usage_error(std::string("usage: ") + kHitUsage);
    view v;
    open_view(ctx, kHitUsage, v);
    expect_args(ctx, 1, kHitUsage);
    std::vector<std::string> p = split(at, ',');
    if (p.size() != 2) usage_error(std::string("usage: ") + kHitUsage);
    POINT d{LONG(parse_int(p[0], -100000, 100000)), LONG(parse_int(p[1], -100000, 100000))};
    GeoPoint m;
    v.screen->DeviceToMap(&d, &m, 1);
    v.screen->PrepareClipping();
    double tolerance = v.screen->DeviceToMapLength(v.project->GetOption(kOptPickTolerance), -1);
    HitResult hits[64];
    int n = v.project->HitTest(v.screen.get(), m, tolerance, hits, 64, false, false);
    for (int i = 0; i < n; ++i)
        ctx.out << hits[i].layer_id << " " << hits[i].oid << " " << hits[i].part << "\n";
    return 0;
}

}  // namespace

NORV_INSPECT_COMMAND("render", run_render, kRenderUsage);
NORV_INSPECT_COMMAND("hit", run_hit, kHitUsage);

}  // namespace norv_inspect
