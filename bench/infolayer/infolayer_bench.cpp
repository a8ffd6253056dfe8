// The map information layer at 1920 x 1080 over a generated city (about
// 5,000 buildings), with 10,000 and 100,000 marked positions spread over
// the city:
//   - drawing every marker of the whole city in view (icons blended by
//     their alpha) against filling the same count of 16 x 16 rectangles at
//     the same points with platform/gdi;
//   - a hit test at a point against the same rectangle filling (the hit
//     test walks the drawn markers; "layout_ms": the layout of them all,
//     made by the first hit test after a drawing);
//   - a pan by 30 pixels at 1:5000 with the marks (the cached picture
//     shifted, the strip drawn with its markers) against the same pan with
//     the information layer hidden, and against the 50 ms tick of the view.
// Counters: "ratio" = (ours) / (baseline) measured in the same run, "ms" per
// operation and "base_ms" per baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <random>

#include "api/raster_objects.h"
#include "bench/support/generated_map_view.h"
#include "map/layers/map_project.h"
#include "map/project/map_project_impl.h"
#include "map/screen/screen.h"
#include "map/view/engine_factory.h"
#include "map/view/map_view_host.h"
#include "map/view/map_view_impl.h"
#include "map/view/resource_module.h"
#include "mapview/infolayers/info_layer_context.h"
#include "mapview/infolayers/info_layer_resources.h"
#include "mapview/infolayers/map_info_block.h"
#include "mapview/infolayers/map_info_layer_data_tree.h"
#include "mapview/infolayers/norv_map_info_layer.h"
#include "platform/win32/window.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/map_tables_writer.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int kWidth = norv_bench::kViewWidth, kHeight = norv_bench::kViewHeight;

class bench_context : public NorvMap::InfoLayerContext {
public:
    IVLMapView* GetEngineView() override { return view; }
    IVLMapProject* GetMapProject() override { return project; }
    HWND GetMapWindow() override { return nullptr; }
    HWND GetFrameWindow() override { return nullptr; }
    void RedrawMap() override {}
    RECT GetTopRightPanelRect() override { return RECT{}; }
    message_pump* GetMessageLoop() override { return nullptr; }
    std::shared_ptr<NorvMap::MapInfoLayerDataTree> GetMapInfoLayerDataTree() override {
        if (!tree) tree = std::make_shared<NorvMap::MapInfoLayerDataTree>(this);
        return tree;
    }
    NorvMap::MapInfoLayersWindow* GetMapInfoLayersWindow(bool) override { return nullptr; }
    NorvCore::IPopupMenu* CreatePopupMenu() override { return nullptr; }
    NorvCore::IMapInfoControllers* GetMapInfoControllers() override { return nullptr; }
    bool GetFeaturePoint(int32_t, int32_t, GeoPoint*) override { return false; }
    NorvUtil::CommandButtonContext* GetCommandButtonContext() override { return nullptr; }
    void PostDelayedAction(DelayedAction*) override {}

    IVLMapView* view = nullptr;
    IVLMapProject* project = nullptr;
    std::shared_ptr<NorvMap::MapInfoLayerDataTree> tree;
};

struct marked_city : norv_bench::generated_map_view {
    explicit marked_city(int positions) : generated_map_view(5800) {
        ctx.view = view;
        ctx.project = project.get();
        layer = NorvMap::BuildingsInfoLayer(ctx, true);
        auto icon = NorvMap::LoadPngResource(342);
        _com_ptr_t<IUnknown> raster(NorvUtil::MakePictureRaster(icon), false);
        auto* b = NorvMap::MapInfoLayerBlockBase::create<NorvMap::MapInfoLayerBlockBase>(
            _bstr_t(u"Bench.Block"), _bstr_t(u"Организации"), _bstr_t(), raster.GetInterfacePtr(),
            _bstr_t(u"0001MapInfoLayerBlock:"), nullptr, nullptr);
        block.Attach(static_cast<NorvCore::IMapInfoLayerBlock*>(b));
        layer->RegisterBlock(block, true);
        // Positions spread evenly at random over the city's extent.
        const GeoRect e = project->GetExtent();
        std::mt19937 rng(7);
        std::uniform_int_distribution<int32_t> dx(e.minX, e.maxX), dy(e.minY, e.maxY);
        for (int i = 0; i < positions; ++i) b->AddObjectAt(i + 1, dx(rng), dy(rng));
        target = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(nullptr, kWidth, kHeight);
        SelectObject(target, bitmap);
        brush = CreateSolidBrush(RGB(215, 45, 35));
    }
    // The whole city in view on the bench's DC.
    void full_view() {
        view->SetVisibleRect(nullptr, false, false, true);
        view->GetScreen()->SetDrawingDC(target);
        view->GetScreen()->PrepareClipping(nullptr);
    }
    bench_context ctx;
    NorvMap::NorvMapInfoLayer* layer = nullptr;
    _com_ptr_t<NorvCore::IMapInfoLayerBlock> block;
    HDC target = nullptr;
    HBITMAP bitmap = nullptr;
    HBRUSH brush = nullptr;
};

// The cities stay for the program's life: the drawing layer's own
// objects go first at exit.
marked_city& city_of(int positions) {
    static auto* cities = new std::map<int, marked_city*>;
    marked_city*& c = (*cities)[positions];
    if (!c) c = new marked_city(positions);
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

// The baseline: the rectangles of the markers' icons filled.
void fill_rects(marked_city& c) {
    for (const NorvMap::DrawnMarker& m : c.layer->GetDrawnMarkers(c.view->GetScreen()))
        FillRect(c.target, &m.rect, c.brush);
    GdiFlush();
}

// Arg: marked positions.
void BM_DrawMarkers(benchmark::State& state) {
    marked_city& c = city_of(int(state.range(0)));
    c.full_view();
    c.layer->Draw(c.view->GetScreen(), 0, kDrawScreen, nullptr);
    double ours = 0, base = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        c.layer->Draw(c.view->GetScreen(), 0, kDrawScreen, nullptr);
        GdiFlush();
        ours += since(t0);
        auto t1 = clock_type::now();
        fill_rects(c);
        base += since(t1);
    }
    report(state, ours, base);
    state.counters["markers"] = double(c.layer->GetDrawnMarkers(c.view->GetScreen()).size());
}
BENCHMARK(BM_DrawMarkers)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Arg: marked positions.
void BM_HitTest(benchmark::State& state) {
    marked_city& c = city_of(int(state.range(0)));
    c.full_view();
    c.layer->Draw(c.view->GetScreen(), 0, kDrawScreen, nullptr);
    // The first hit test after a drawing lays the window's markers out.
    auto t = clock_type::now();
    c.layer->GetDrawnMarkers(c.view->GetScreen());
    state.counters["layout_ms"] = since(t) * 1e3;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> px(0, kWidth - 1), py(0, kHeight - 1);
    double ours = 0, base = 0;
    int hits = 0;
    for (auto _ : state) {
        POINT d{px(rng), py(rng)};
        GeoPoint m;
        c.view->GetScreen()->DeviceToMap(&d, &m, 1);
        HitResult r;
        auto t0 = clock_type::now();
        hits += c.layer->HitTest(c.view->GetScreen(), m, 0, &r, 1, 0, false, false) > 0;
        ours += since(t0);
        auto t1 = clock_type::now();
        fill_rects(c);
        base += since(t1);
    }
    report(state, ours, base);
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_HitTest)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Arg: marked positions.  Ratio: the pan with the marks against the pan
// without them; "tick_share": the pan's time over the view's 50 ms tick.
void BM_PanMarked(benchmark::State& state) {
    marked_city& c = city_of(int(state.range(0)));
    const GeoRect e = c.project->GetExtent();
    c.view->GetScreen()->SetDrawingDC(nullptr);
    c.view->ShowPoint(e.minX / 2 + e.maxX / 2, e.minY / 2 + e.maxY / 2, false, 5000, false, true);
    c.view->Refresh();
    const int32_t step = int32_t(30 * c.view->GetScreen()->GetUnitsPerPixel());
    int sign = 1;
    double ours = 0, base = 0;
    for (auto _ : state) {
        c.layer->SetVisible(true, false);
        auto t0 = clock_type::now();
        c.view->Pan(sign * step, 0, true);
        ours += since(t0);
        sign = -sign;
        c.layer->SetVisible(false, false);
        auto t1 = clock_type::now();
        c.view->Pan(sign * step, 0, true);
        base += since(t1);
        sign = -sign;
    }
    c.layer->SetVisible(true, false);
    report(state, ours, base);
    state.counters["tick_share"] = ours / double(state.iterations()) / 0.050;
}
BENCHMARK(BM_PanMarked)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
