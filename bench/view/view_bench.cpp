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

#include "bench/support/generated_map_view.h"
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
constexpr int kWidth = norv_bench::kViewWidth, kHeight = norv_bench::kViewHeight;

struct city_view : norv_bench::generated_map_view {
    explicit city_view(uint32_t size) : generated_map_view(size) {
        show_middle_at(5000);
        target = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(nullptr, kWidth, kHeight);
        SelectObject(target, bitmap);
        source = CreateCompatibleDC(nullptr);
        source_bitmap = CreateCompatibleBitmap(nullptr, kWidth, kHeight);
        SelectObject(source, source_bitmap);
    }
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
