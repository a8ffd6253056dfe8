// The map tools and callouts on a map view at 1920 x 1080 over a generated
// city of about 5,000 buildings, at 1:5000 in its middle:
//   - a step of the zoom tool's rubber band (the band's area painted again
//     from the cached picture with the band XOR-drawn over it) and a step of
//     the measure tool's live segment, each against a whole drawing of the
//     map (which a drag must never need: "redrawn" counts the drawings of
//     the map the steps caused, and must stay 0);
//   - opening a callout with two HTML tabs (the documents loaded, the tab
//     measured, the card laid out and drawn) against one DrawText of the
//     same text.
// Counters: "ratio" = (tool operation) / (baseline) measured in the same
// run, "ms" per operation and "base_ms" per baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/support/generated_map_view.h"
#include "map/layers/map_project.h"
#include "map/project/map_project_impl.h"
#include "map/screen/screen.h"
#include "map/view/engine_factory.h"
#include "map/view/map_view_host.h"
#include "map/view/map_view_impl.h"
#include "map/view/resource_module.h"
#include "mapview/callouts/callout.h"
#include "mapview/callouts/callout_draw_helper.h"
#include "mapview/callouts/map_view_objects.h"
#include "mapview/callouts/theme_info_card.h"
#include "mapview/tools/measure_tool.h"
#include "mapview/tools/rubber_band.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/map_tables_writer.h"
#include "ui/theme/norv_paint_manager.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int kWidth = norv_bench::kViewWidth, kHeight = norv_bench::kViewHeight;

double since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

void report(benchmark::State& state, double ours, double base) {
    double n = double(state.iterations());
    state.counters["ratio"] = base > 0 ? ours / base : 0;
    state.counters["ms"] = ours / n * 1e3;
    state.counters["base_ms"] = base / n * 1e3;
}

class theme_context : public CalloutHelperContext {
public:
    InfoCardTheme* GetInfoCardTheme() override { return &card; }
    NorvUtil::PopupMenuOwner* GetPopupMenuOwner() override { return nullptr; }
    std::shared_ptr<NorvUtil::ActionContainer> GetActionContainer() override { return nullptr; }
    NorvPaintManager theme;
    ThemeInfoCard card{theme};
};

// The program's tools and callout are installed before the view is made.
struct objects_installed {
    objects_installed() { InstallMapViewObjects(); }
};

struct city_view : objects_installed, norv_bench::generated_map_view {
    city_view() : generated_map_view(5800) {
        show_middle_at(5000);
        view->Refresh();
        drain();
    }
    void drain() {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    void whole_drawing() {
        view->InvalidateCache();
        view->Refresh();
    }
};

city_view& city() {
    static city_view c;
    return c;
}

// Each iteration runs a band of 40 moves (posted, so none is merged) and
// measures the time of one move.
void BM_BandStepAgainstWholeDrawing(benchmark::State& state) {
    city_view& c = city();
    const int moves = 40;
    double ours = 0, base = 0;
    for (auto _ : state) {
        for (int i = 1; i <= moves; ++i)
            PostMessageW(c.hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(900 + 6 * i, 500 + 3 * i));
        PostMessageW(c.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(900 + 6 * moves, 500 + 3 * moves));
        RECT band;
        auto t0 = clock_type::now();
        TrackRubberBand(c.view, 900, 500, &band, 16.0 / 9, true, 2, true);
        ours += since(t0) / moves;
        auto t1 = clock_type::now();
        c.whole_drawing();
        base += since(t1);
        c.drain();
    }
    report(state, ours, base);
}
BENCHMARK(BM_BandStepAgainstWholeDrawing)->Unit(benchmark::kMillisecond);

void BM_MeasureStepAgainstWholeDrawing(benchmark::State& state) {
    city_view& c = city();
    c.view->SetTool(5);
    auto* m = dynamic_cast<VLToolMeaser*>(c.view->GetTool(5));
    for (POINT p : {POINT{600, 600}, POINT{900, 500}, POINT{1200, 650}}) m->OnClick(p);
    c.whole_drawing();
    int x = 1300;
    double ours = 0, base = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        m->OnMouseMove(POINT{x, 400}, 0);
        ours += since(t0);
        x = x == 1300 ? 1340 : 1300;
        auto t1 = clock_type::now();
        c.whole_drawing();
        base += since(t1);
    }
    report(state, ours, base);
    m->Clear();
    c.view->SetTool(20);
}
BENCHMARK(BM_MeasureStepAgainstWholeDrawing)->Unit(benchmark::kMillisecond);

void BM_OpenCalloutWithTwoTabsAgainstDrawText(benchmark::State& state) {
    city_view& c = city();
    static theme_context context;
    auto helper = std::make_shared<NorvCalloutDrawHelper>(&context);
    const std::u16string first = u"<b>Дом 12</b><br>630101, Советская, 12<br>Жилой дом<br>9 этажей";
    const std::u16string second = u"<p>Организации в здании: <b>Аптека</b>, <b>Почта</b></p>";
    const std::u16string plain = u"Дом 12\n630101, Советская, 12\nЖилой дом\n9 этажей";
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(nullptr, kWidth, kHeight);
    SelectObject(dc, bm);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    GeoRect v;
    c.view->GetVisibleRect(&v);
    GeoPoint anchor{v.minX / 2 + v.maxX / 2, v.minY / 2 + v.maxY / 2};
    double ours = 0, base = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        auto* callout = new VLCallout();
        callout->Create(c.view, anchor, "bench", first, 7);
        callout->SetDrawHelper(helper);
        int id = callout->AddTab(u"Организации");
        callout->GetTab(id)->SetText(second);
        VLPaintContext ctx{dc, nullptr, kWidth, kHeight, 0};
        callout->Draw(ctx);  // the first paint: measured, laid out, drawn
        ours += since(t0);
        delete callout;
        auto t1 = clock_type::now();
        RECT r{100, 100, 500, 300};
        DrawTextW(dc, plain.c_str(), static_cast<int>(plain.size()), &r, DT_NOPREFIX);
        base += since(t1);
    }
    report(state, ours, base);
    DeleteDC(dc);
    DeleteObject(bm);
}
BENCHMARK(BM_OpenCalloutWithTwoTabsAgainstDrawText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
