// norv-inspect render FILE --extent MINX,MINY,MAXX,MAXY --size WxH [--aa] [--3d]
//                     [--no-labels] [--select TABLE:OID,...] [--repeat N] --out OUT.png
//   draws the map of an extent into a picture of that size (a desktop of
//   that size at 96 pixels per inch); with --repeat N the extent is drawn N
//   more times and frame_ms=<median of those N> is printed on standard error.
//   OUT.pdf prints instead: the size is the page in pixels at 300 dpi (A4 is
//   2480x3508), drawn with the print scale ranges onto one PDF page.
//   --3d raises the buildings (the layer of the map table "UMLRHOUS");
//   --no-labels draws the layers' shapes and symbols without their labels
//   (to time the drawing against a peer drawing the same).
// norv-inspect hit FILE --extent ... --size WxH --at X,Y [--3d]
//   prints the hit triples (layer id, oid, part) under a device point,
//   topmost first; with --3d the buildings are hit where they are drawn
//   raised.
// A drawing or hit-test error of the map (a damaged block) ends either
// command with "error: <text>" and status 1, as every other error does.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>

#include <cairo-pdf.h>
#include <cairo.h>

#include "map/project/base_layer.h"
#include "map/project/map_project_impl.h"
#include "map/screen/screen.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/picture_bitmap.h"
#include "storage/base_file.h"
#include "tools/inspect/inspect.h"
#include "util/utf8.h"

namespace norv_inspect {
namespace {

constexpr const char* kRenderUsage =
    "render FILE --extent MINX,MINY,MAXX,MAXY --size WxH [--aa] [--3d] [--no-labels] "
    "[--select TABLE:OID,...] [--repeat N] --out OUT.png|OUT.pdf";
constexpr const char* kHitUsage =
    "hit FILE --extent MINX,MINY,MAXX,MAXY --size WxH --at X,Y [--3d]";

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, sep)) out.push_back(part);
    return out;
}

constexpr int kPrintDpi = 300;

struct view {
    bool printing = false;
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

// The map's own reports of drawing errors are kept by the project (and
// turned into the command's error below) instead of being printed.
void quiet_reports() {
    VLMapProjectImpl::SetErrorReporter([](const std::u16string&, const std::u16string&) {});
}

// A drawing or hit-test error the project caught: the command fails with it.
void fail_on_drawing_error(const view& v) {
    if (!v.project->DrawingErrors().empty())
        throw std::runtime_error(unicore::to_utf8(v.project->DrawingErrors().front()));
}

// Raises the buildings.
void raise_buildings(view& v) {
    for (IVLMapLayer* l : v.project->Layers())
        if (l->GetTable() == kBuildingsTable) l->SetPseudo3D(true, true);
}

// Opens the map of a city file and a screen showing the extent.
void open_view(context& ctx, const char* usage, view& v) {
    quiet_reports();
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
    const int dpi = v.printing ? kPrintDpi : 96;
    ScreenDevice device;
    device.width_px = w;
    device.height_px = h;
    device.width_mm = w * 25.4 / dpi;
    device.height_mm = h * 25.4 / dpi;
    if (!v.printing) SetDesktopDevice(device);

    const std::string& path = ctx.args.at(0);
    v.file = std::make_unique<NorvData::base_file>(unicore::from_utf8(path));
    unicore::file_view block = v.file->map_block();
    v.project = std::make_unique<VLMapProjectImpl>();
    if (v.project->OpenFileBlock(unicore::from_utf8(path), block.offset(), block.length()) != 0)
        throw std::runtime_error("cannot open the map: " + v.project->LoadError());
    v.dc = CreateCompatibleDC(nullptr);
    v.bitmap = CreateCompatibleBitmap(nullptr, w, h);  // a colour bitmap, as the screen has
    v.old = SelectObject(v.dc, v.bitmap);
    // The page's resolution, so that style sizes in millimetres come out right.
    v.dc->dpi = dpi;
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
    v.project->Draw(v.screen.get(), 0, v.printing ? kDrawPrinter : kDrawScreen, nullptr);
    fail_on_drawing_error(v);
}

// One PDF page of the drawn picture, at the page's size.
bool write_pdf(view& v, const std::string& path) {
    imaging::picture pic = gdi::picture_from_bitmap(v.bitmap);
    if (pic.empty()) return false;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pic.width, pic.height);
    uint8_t* data = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = pic.at(x, y);
    cairo_surface_mark_dirty(image);
    double points = 72.0 / kPrintDpi;
    cairo_surface_t* pdf =
        cairo_pdf_surface_create(path.c_str(), pic.width * points, pic.height * points);
    cairo_t* cr = cairo_create(pdf);
    cairo_scale(cr, points, points);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_finish(pdf);
    bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf);
    cairo_surface_destroy(image);
    return ok;
}

int run_render(context& ctx) {
    bool aa = take_flag(ctx, "--aa");
    bool raised = take_flag(ctx, "--3d");
    bool no_labels = take_flag(ctx, "--no-labels");
    std::string select, repeat_text, out;
    bool has_select = take_option(ctx, "--select", select);
    bool has_repeat = take_option(ctx, "--repeat", repeat_text);
    if (!take_option(ctx, "--out", out)) usage_error(std::string("usage: ") + kRenderUsage);
    auto ends_with = [&](const char* suffix) {
        std::size_t n = std::char_traits<char>::length(suffix);
        return out.size() >= n && out.compare(out.size() - n, n, suffix) == 0;
    };
    if (!ends_with(".png") && !ends_with(".pdf"))
        usage_error("the output must be a .png or .pdf file: " + out);
    view v;
    v.printing = ends_with(".pdf");
    open_view(ctx, kRenderUsage, v);
    expect_args(ctx, 1, kRenderUsage);
    int repeat = has_repeat ? int(parse_int(repeat_text, 0, 100000)) : 0;
    v.project->SetAntiAliasing(aa);
    v.project->SetTitlesDrawn(!no_labels);
    if (raised) raise_buildings(v);
    if (has_select) {
        IVLSelection* sel = v.project->GetSelectionSet()->GetOrCreateSelection("default");
        for (const std::string& item : split(select, ',')) {
            std::size_t colon = item.find(':');
            if (colon == std::string::npos) usage_error("--select wants TABLE:OID items");
            IVLMapLayer* layer = v.project->FindLayerByTable(item.substr(0, colon), true);
            if (!layer)
                throw std::runtime_error("no layer draws the table " + item.substr(0, colon));
            int32_t oid = int32_t(parse_int(item.substr(colon + 1), 1, INT32_MAX));
            std::unique_ptr<GeoObject> o(layer->GetObject(oid, true));
            if (!o) throw std::runtime_error("no object " + item);
            sel->AddGeoObject(std::move(o));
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
    bool written = v.printing ? write_pdf(v, out) : gdi::save_png(v.dc, out);
    if (!written) throw std::runtime_error("cannot write " + out);
    ctx.out << "wrote " << out << "\n";
    return 0;
}

int run_hit(context& ctx) {
    bool raised = take_flag(ctx, "--3d");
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
    if (raised) raise_buildings(v);
    double tolerance = v.screen->DeviceToMapLength(v.project->GetOption(kOptPickTolerance), -1);
    HitResult hits[64];
    int n = v.project->HitTest(v.screen.get(), m, tolerance, hits, 64, false, false);
    fail_on_drawing_error(v);
    for (int i = 0; i < n; ++i)
        ctx.out << hits[i].layer_id << " " << hits[i].oid << " " << hits[i].part << "\n";
    return 0;
}

}  // namespace

NORV_INSPECT_COMMAND("render", run_render, kRenderUsage);
NORV_INSPECT_COMMAND("hit", run_hit, kHitUsage);

}  // namespace norv_inspect
