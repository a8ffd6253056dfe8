// The map view at 1920 x 1080 over a small and a large generated city
// (about 5,000 and 50,000 buildings), at 1:5000 in the city's middle:
//   - Paint from the cache (the map composed with the tools into the paint
//     surface and copied once) against a plain BitBlt of the same size;
//   - an intermediate wheel step (drawn fast: no anti-aliasing, no labels)
//     against a whole drawing of the same extent, anti-aliasing off and on;
//   - a pan by 30 pixels (the cached picture shifted, the strip drawn)
//     against a whole drawing of the same extent.
// Counters: "ratio" = (view operation) / (baseline) measured in the same
// run, "ms" per operation and "base_ms" per baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

#include "map/layers/map_project.h"
#include "map/project/map_project_impl.h"
#include "map/view/engine_factory.h"
#include "map/view/map_view_host.h"
#include "map/view/map_view_impl.h"
#include "map/view/resource_module.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/map_tables_writer.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int kWidth = 1920, kHeight = 1080;

struct city_view {
    explicit city_view(uint32_t size) {
        citywriter::city_params p;
        p.seed = 11;
        p.size = size;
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
        project->SetOption(kOptAnimate, 0);
        view = static_cast<VLMapViewImpl*>(CreateMapView());
        view->Create(vlres::program_module(), u"bench", true, 20);
        hwnd = CreateMapViewHost(view, nullptr, RECT{0, 0, kWidth, kHeight}, WS_POPUP | WS_VISIBLE,
                                 false);
        view->SetProject(project.get());
        // 1:5000 at the middle of the city.
        GeoRect e = project->GetExtent();
        double u = view->GetScreen()->UnitsPerPixelForScale(5000);
        int32_t cx = e.minX / 2 + e.maxX / 2, cy = e.minY / 2 + e.maxY / 2;
        int32_t hw = int32_t(kWidth * u / 2), hh = int32_t(kHeight * u / 2);
        GeoRect r(cx - hw, cy - hh, cx + hw, cy + hh);
        view->SetVisibleRect(&r, false, false, true);
        target = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(nullptr, kWidth, kHeight);
        SelectObject(target, bitmap);
        source = CreateCompatibleDC(nullptr);
        source_bitmap = CreateCompatibleBitmap(nullptr, kWidth, kHeight);
        SelectObject(source, source_bitmap);
    }
    std::unique_ptr<norv_test::temp_file> file;
    std::unique_ptr<VLMapProjectImpl> project;
    VLMapViewImpl* view = nullptr;
    HWND hwnd = nullptr;
    HDC target = nullptr, source = nullptr;
    HBITMAP bitmap = nullptr, source_bitmap = nullptr;
};

city_view& city_of(uint32_t size) {
    static std::map<uint32_t, std::unique_ptr<city_view>> cities;
    auto& c = cities[size];
    if (!c) c = std::make_unique<city_view>(size);
    return *c;
}

double since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

void report(benchmark::State& state, double ours, double base) {
    double n = double(state.iterations());
    state.counters["ratio"] = base > 0 ? ours / base : 0;
    state.counters["ms"] = ours / n * 1e3;
    state.counters["base_ms"] = base / n * 1e3;
}

// Arg: the city's size in addresses.
void BM_PaintFromCache(benchmark::State& state) {
    city_view& c = city_of(uint32_t(state.range(0)));
    c.view->Paint(c.target);  // the cache is drawn
    double ours = 0, base = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        c.view->Paint(c.target);
        ours += since(t0);
        auto t1 = clock_type::now();
        BitBlt(c.target, 0, 0, kWidth, kHeight, c.source, 0, 0, SRCCOPY);
        base += since(t1);
    }
    report(state, ours, base);
}
BENCHMARK(BM_PaintFromCache)->Arg(5800)->Arg(58000)->Unit(benchmark::kMillisecond);

// Args: the city's size, anti-aliasing of the whole drawing.
void BM_WheelStepAgainstWholeDrawing(benchmark::State& state) {
    city_view& c = city_of(uint32_t(state.range(0)));
    c.project->SetAntiAliasing(state.range(1) != 0);
    double ours = 0, base = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        c.project->SetAnimating(true);  // what an intermediate step draws
        c.view->InvalidateCache();
        c.view->Refresh();
        c.project->SetAnimating(false);
        ours += since(t0);
        auto t1 = clock_type::now();
        c.view->InvalidateCache();
        c.view->Refresh();
        base += since(t1);
    }
    report(state, ours, base);
    c.project->SetAntiAliasing(false);
}
BENCHMARK(BM_WheelStepAgainstWholeDrawing)
    ->Args({5800, 0})
    ->Args({5800, 1})
    ->Args({58000, 0})
    ->Args({58000, 1})
    ->Unit(benchmark::kMillisecond);

// Args: the city's size, anti-aliasing.
void BM_Pan30AgainstWholeDrawing(benchmark::State& state) {
    city_view& c = city_of(uint32_t(state.range(0)));
    c.project->SetAntiAliasing(state.range(1) != 0);
    c.view->InvalidateCache();
    c.view->Refresh();
    int32_t step = int32_t(30 * c.view->GetScreen()->GetUnitsPerPixel());
    int sign = 1;
    int shifted = 0;
    double ours = 0, base = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        c.view->Pan(sign * step, 0, true);
        ours += since(t0);
        shifted += c.view->LastRender() == VLMapViewImpl::render_kind::shifted;
        sign = -sign;
        auto t1 = clock_type::now();
        c.view->InvalidateCache();
        c.view->Refresh();
        base += since(t1);
    }
    report(state, ours, base);
    state.counters["shifted"] = double(shifted) / double(state.iterations());
    c.project->SetAntiAliasing(false);
}
BENCHMARK(BM_Pan30AgainstWholeDrawing)
    ->Args({5800, 0})
    ->Args({5800, 1})
    ->Args({58000, 0})
    ->Args({58000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
