// Rendering a 1920 x 1080 view of a generated city of about 50,000
// buildings and 5,500 street objects: the whole city, 1:25000, and 1:5000
// with pseudo-3D, each with anti-aliasing off and on; the project load; the
// cost per object in view at growing extents; and the frames per second of
// a view panned by a tenth of its width per frame at 1:5000.
//
// Each rendering iteration also runs the baseline: the same decoded
// geometry (the objects the layers' rectangle queries deliver, decoded once
// before timing) converted with the same screen and drawn with plain cairo
// fills and strokes.  Counters: "ratio" = (map draw time) / (baseline time);
// "objects" in view; "ns_per_object"; "fps" of the map draw.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "map/project/base_layer.h"
#include "map/project/map_project_impl.h"
#include "map/screen/screen.h"
#include "storage/mapdb/table.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/map_tables_writer.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int kWidth = 1920, kHeight = 1080;

struct city {
    city() {
        citywriter::city_params p;
        p.seed = 11;
        p.size = 64000;  // about 50,000 buildings (50,454 with this seed)
        citywriter::city_model model = citywriter::city_model_of(p);
        citywriter::arrange_city_grid(model);
        file = std::make_unique<norv_test::temp_file>(citywriter::city_map_of(model).database(),
                                                      ".vldb");
        ScreenDevice d;
        d.width_px = kWidth, d.height_px = kHeight;
        d.width_mm = kWidth * 25.4 / 96, d.height_mm = kHeight * 25.4 / 96;
        SetDesktopDevice(d);
        project = std::make_unique<VLMapProjectImpl>();
        project->OpenFile(file->wpath(), 0);
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(nullptr, kWidth, kHeight);
        SelectObject(dc, bitmap);
        RECT page{0, 0, kWidth, kHeight};
        screen = std::make_unique<TScreen>(project.get(), d.PixelsPerMillimetre(), page,
                                           project->GetStartScale());
        screen->SetDrawingDC(dc);
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    }
    std::unique_ptr<norv_test::temp_file> file;
    std::unique_ptr<VLMapProjectImpl> project;
    std::unique_ptr<TScreen> screen;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    cairo_surface_t* surface = nullptr;
};

city& the_city() {
    static city c;
    return c;
}

// Centres the view on the city at a scale (0: the whole extent).
void set_view(city& c, int32_t scale, double shift = 0) {
    GeoRect e = c.project->GetExtent();
    if (scale == 0) {
        c.screen->SetVisibleRect(e);
        return;
    }
    double u = c.screen->UnitsPerPixelForScale(scale);
    int32_t cx = (e.minX + e.maxX) / 2 + int32_t(shift * kWidth * u);
    int32_t cy = (e.minY + e.maxY) / 2;
    int32_t hw = int32_t(kWidth * u / 2), hh = int32_t(kHeight * u / 2);
    c.screen->SetVisibleRect(GeoRect(cx - hw, cy - hh, cx + hw, cy + hh));
}

// The objects of every layer's table inside the drawing rectangle, decoded.
std::vector<std::unique_ptr<GeoObject>> decode_view(city& c) {
    std::vector<std::unique_ptr<GeoObject>> out;
    for (IVLMapLayer* l : c.project->Layers()) {
        VLTable* t = LayerTableOf(l);
        if (!t) continue;
        t->open();
        t->set_rect_query(c.screen->GetDrawingRect(), -1);
        uint32_t oid = 0;
        while (GeoObject* o = t->next_in_rect(&oid, -1))
            out.push_back(std::make_unique<GeoObject>(*o));
    }
    return out;
}

// The baseline: plain cairo fills of rings, strokes of lines, dots for points.
void cairo_draw(city& c, const std::vector<std::unique_ptr<GeoObject>>& objects) {
    cairo_t* cr = cairo_create(c.surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_line_width(cr, 2);
    std::vector<POINT> pts;
    for (const auto& o : objects) {
        for (int i = 0; i < o->PartCount(); ++i) {
            const GeoComplex* p = o->Part(i);
            pts.resize(p->Count());
            c.screen->MapToDevice(p->Points(), pts.data(), p->Count());
            if (pts.empty()) continue;
            cairo_move_to(cr, pts[0].x, pts[0].y);
            for (std::size_t k = 1; k < pts.size(); ++k) cairo_line_to(cr, pts[k].x, pts[k].y);
            if (p->Kind() == 2) {
                cairo_close_path(cr);
                cairo_set_source_rgb(cr, 0.9, 0.8, 0.7);
                cairo_fill_preserve(cr);
                cairo_set_source_rgb(cr, 0.4, 0.3, 0.2);
                cairo_stroke(cr);
            } else if (p->Kind() == 1) {
                cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
                cairo_stroke(cr);
            } else {
                cairo_new_path(cr);
                cairo_arc(cr, pts[0].x, pts[0].y, 3, 0, 6.2832);
                cairo_fill(cr);
            }
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(c.surface);
}

void draw_map(city& c) {
    RECT all{0, 0, kWidth, kHeight};
    FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    c.project->Draw(c.screen.get(), 0, kDrawScreen, nullptr);
}

void set_3d(city& c, bool on) {
    for (IVLMapLayer* l : c.project->Layers())
        if (l->GetTable() == kBuildingsTable) l->SetPseudo3D(on, true);
}

// Args: scale (0 = whole city), anti-aliasing, pseudo-3D.
void BM_Render(benchmark::State& state) {
    city& c = the_city();
    int32_t scale = int32_t(state.range(0));
    c.project->SetAntiAliasing(state.range(1) != 0);
    set_3d(c, state.range(2) != 0);
    set_view(c, scale);
    c.screen->PrepareClipping();
    std::vector<std::unique_ptr<GeoObject>> objects = decode_view(c);
    double ours = 0, base = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        c.screen->PrepareClipping();
        draw_map(c);
        auto t1 = clock_type::now();
        cairo_draw(c, objects);
        auto t2 = clock_type::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        base += std::chrono::duration<double>(t2 - t1).count();
    }
    double n = double(state.iterations());
    state.counters["ratio"] = base > 0 ? ours / base : 0;
    state.counters["objects"] = double(objects.size());
    state.counters["ns_per_object"] = objects.empty() ? 0 : ours / n / objects.size() * 1e9;
    state.counters["fps"] = ours > 0 ? n / ours : 0;
    c.project->SetAntiAliasing(false);
    set_3d(c, false);
}
BENCHMARK(BM_Render)
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({25000, 0, 0})
    ->Args({25000, 1, 0})
    ->Args({5000, 0, 1})
    ->Args({5000, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// Growth with the objects in view: scales 2500 .. 40000 at the centre.
void BM_RenderGrowth(benchmark::State& state) {
    city& c = the_city();
    set_view(c, int32_t(state.range(0)));
    c.screen->PrepareClipping();
    std::vector<std::unique_ptr<GeoObject>> objects = decode_view(c);
    double ours = 0, base = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        draw_map(c);
        auto t1 = clock_type::now();
        cairo_draw(c, objects);
        ours += std::chrono::duration<double>(t1 - t0).count();
        base += std::chrono::duration<double>(clock_type::now() - t1).count();
    }
    state.counters["objects"] = double(objects.size());
    state.counters["ns_per_object"] =
        objects.empty() ? 0 : ours / double(state.iterations()) / objects.size() * 1e9;
    state.counters["ratio"] = base > 0 ? ours / base : 0;
}
BENCHMARK(BM_RenderGrowth)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Panning at 1:5000: each frame moves the view a tenth of its width.
void BM_PanFrames(benchmark::State& state) {
    city& c = the_city();
    set_3d(c, state.range(0) != 0);
    double shift = -2;
    double ours = 0;
    for (auto _ : state) {
        shift += 0.1;
        if (shift > 2) shift = -2;
        set_view(c, 5000, shift);
        auto t0 = clock_type::now();
        c.screen->PrepareClipping();
        draw_map(c);
        ours += std::chrono::duration<double>(clock_type::now() - t0).count();
    }
    state.counters["fps"] = ours > 0 ? double(state.iterations()) / ours : 0;
    set_3d(c, false);
}
BENCHMARK(BM_PanFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// Opening the map database and loading the project and style library;
// "buildings" counts the city's buildings, the size the figures are for.
void BM_LoadProject(benchmark::State& state) {
    city& c = the_city();
    for (auto _ : state) {
        VLMapProjectImpl p;
        benchmark::DoNotOptimize(p.OpenFile(c.file->wpath(), 0));
    }
    VLTable* buildings = nullptr;
    for (IVLMapLayer* l : c.project->Layers())
        if (l->GetTable() == kBuildingsTable) buildings = LayerTableOf(l);
    if (buildings) {
        buildings->open();
        state.counters["buildings"] = double(buildings->record_count());
    }
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
