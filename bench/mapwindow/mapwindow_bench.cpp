// The whole city window at 1920 x 1080 (ribbon, criteria line, directory
// column with its banner, the map pane with its panels and banner), opened
// through the start-up steps on the headless window system:
//   - a paint of the whole window, the map from its cache;
//   - a wheel step through the map window's messages, drawn and painted;
//   - a pan by 30 pixels, drawn and painted;
// each against a whole drawing of the map (cache dropped, drawn, painted)
// in the same run ("ratio" = operation / whole drawing).  The idle pass
// with the paints it brings is measured on its own: its longest run
// ("worst_ms") must stay below the view's 50 ms tick.  The demo city's pan
// is reported as frames a second at its town and street scales ("fps",
// "holds_60" = 1 when a pan takes at most 1/60 s).  The first painted frame
// of a city's map after "Далее" (the demo and the generated city of 200,000
// addresses): its opening through the start-up splash, then the splash
// ended as by "Далее" and the window's messages and idle passes until its
// map is drawn and painted, against reading the city file once in the same
// iteration ("ratio" = the whole opening / reading).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "bench/support/splash_city_file.h"
#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "map/view/map_view.h"
#include "map/view/map_view_impl.h"
#include "mapview/map_view.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/collection/base_reference.h"
#include "shell/splash/startup_progress.h"
#include "shell/splash/startup_splash.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_city.h"
#include "util/utf8.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int kWidth = 1920, kHeight = 1080;

double since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

LRESULT splash_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == NorvShell::kStartUpProgressMessage) return 1;
    return DefWindowProcW(h, m, w, l);
}

void drain(NorvShell::NorvBaseViewFrame* frame) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (frame && frame->PreTranslateMessage(m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// The headless desktop of 1920 x 1080 at 96 dpi, on the virtual clock.
void use_desktop() {
    win32_clock::use_virtual(true);
    ScreenDevice d;
    d.width_px = kWidth, d.height_px = kHeight;
    d.width_mm = kWidth * 25.4 / 96, d.height_mm = kHeight * 25.4 / 96;
    SetDesktopDevice(d);
}

// One open city window of a file.
struct window {
    explicit window(const std::string& path) {
        use_desktop();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &splash_proc;
        wc.lpszClassName = u"BenchSplash";
        RegisterClassExW(&wc);
        splash = CreateWindowExW(0, u"BenchSplash", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
        context = std::make_shared<NorvShell::BaseViewThreadContext>(
            NorvShell::CreateBaseReference(unicore::from_utf8(path)));
        if (!context->RunStartUp(splash)) return;
        context->ShowFrame();
        frame = context->GetFrame();
        SetWindowPos(frame->GetSafeHwnd(), nullptr, 0, 0, kWidth, kHeight, SWP_NOZORDER);
        idle();
        map = frame->GetMapViewWindow();
        if (IVLMapProject* p = map ? map->GetProject() : nullptr) p->SetOption(kOptAnimate, 0);
        idle();
    }
    bool ok() const { return map != nullptr; }
    void idle() {
        drain(frame);
        frame->OnIdle(0);
        drain(frame);
    }
    // The map at a scale in the middle of a rectangle (the map's own extent
    // when empty).
    void show(int scale, GeoRect where = GeoRect()) {
        if (where.IsEmpty()) where = map->GetFullExtent();
        IVLMapView* v = map->GetEngineView();
        double u = v->GetScreen()->UnitsPerPixelForScale(scale);
        RECT c;
        GetClientRect(map->GetSafeHwnd(), &c);
        int32_t cx = where.minX / 2 + where.maxX / 2, cy = where.minY / 2 + where.maxY / 2;
        int32_t hw = int32_t(c.right * u / 2), hh = int32_t(c.bottom * u / 2);
        GeoRect r(cx - hw, cy - hh, cx + hw, cy + hh);
        map->SetVisibleRect(r, false, true);
        idle();
    }
    // The whole drawing: the cache dropped, the map drawn and painted.
    void whole_drawing() {
        map->GetEngineView()->InvalidateCache();
        RedrawWindow(map->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    HWND splash = nullptr;
    std::shared_ptr<NorvShell::BaseViewThreadContext> context;
    NorvShell::NorvBaseViewFrame* frame = nullptr;
    NorvMap::MapView* map = nullptr;
};

window& generated() {
    static norv_test::temp_dir dir;
    static std::unique_ptr<window> w = [] {
        setenv("NORV_REGISTRY_DIR", (dir / "registry").c_str(), 1);
        norv_test::window_city city;
        city.size = 5800;
        city.main_banners = 3;
        city.toolbar_banners = 3;
        std::string path = dir / "city.vldat";
        norv_test::write_window_city(path, city);
        return std::make_unique<window>(path);
    }();
    return *w;
}

window& demo() {
    static norv_test::temp_dir dir;
    static std::unique_ptr<window> w = [] {
        setenv("NORV_REGISTRY_DIR", (dir / "registry").c_str(), 1);
        return std::make_unique<window>(NORV_DEMO_CITY);
    }();
    return *w;
}

void report(benchmark::State& state, double ours, double base) {
    double n = double(state.iterations());
    state.counters["ratio"] = base > 0 ? ours / base : 0;
    state.counters["ms"] = ours / n * 1e3;
    state.counters["base_ms"] = base / n * 1e3;
}

void BM_WindowPaintFromCache(benchmark::State& state) {
    window& w = generated();
    if (!w.ok()) return state.SkipWithError("no city window");
    w.show(5000);
    HWND frame = w.frame->GetSafeHwnd();
    double ours = 0, base = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        RedrawWindow(frame, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        ours += since(t0);
        auto t1 = clock_type::now();
        w.whole_drawing();
        base += since(t1);
    }
    report(state, ours, base);
}
BENCHMARK(BM_WindowPaintFromCache)->Unit(benchmark::kMillisecond);

void BM_WheelStep(benchmark::State& state) {
    window& w = generated();
    if (!w.ok()) return state.SkipWithError("no city window");
    w.show(5000);
    HWND frame = w.frame->GetSafeHwnd();
    RECT m;
    GetWindowRect(w.map->GetSafeHwnd(), &m);
    POINT p{(m.left + m.right) / 2, (m.top + m.bottom) / 2};
    ScreenToClient(frame, &p);
    int delta = -120;  // in, then out: the scale stays about the same
    double ours = 0, base = 0;
    for (auto _ : state) {
        win32_clock::advance(2000);
        auto t0 = clock_type::now();
        win32_input::mouse_wheel(frame, delta, p.x, p.y);
        drain(w.frame);
        UpdateWindow(w.map->GetSafeHwnd());
        ours += since(t0);
        delta = -delta;
        auto t1 = clock_type::now();
        w.whole_drawing();
        base += since(t1);
    }
    report(state, ours, base);
}
BENCHMARK(BM_WheelStep)->Unit(benchmark::kMillisecond);

// A pan by 30 pixels, drawn and painted, there and back.
double pan_ms(window& w, benchmark::State& state, double* base_out) {
    IVLMapView* v = w.map->GetEngineView();
    int32_t step = int32_t(30 * v->GetScreen()->GetUnitsPerPixel());
    int sign = 1;
    double ours = 0, base = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        v->Pan(sign * step, 0, true);
        UpdateWindow(w.map->GetSafeHwnd());
        ours += since(t0);
        sign = -sign;
        if (base_out) {
            auto t1 = clock_type::now();
            w.whole_drawing();
            base += since(t1);
        }
    }
    if (base_out) *base_out = base;
    return ours;
}

void BM_Pan30(benchmark::State& state) {
    window& w = generated();
    if (!w.ok()) return state.SkipWithError("no city window");
    w.show(5000);
    double base = 0;
    double ours = pan_ms(w, state, &base);
    report(state, ours, base);
}
BENCHMARK(BM_Pan30)->Unit(benchmark::kMillisecond);

// The idle pass of the window with the paints it brings (the panels'
// buttons and the banners' state), the map's tick between passes.
void BM_IdlePass(benchmark::State& state) {
    window& w = generated();
    if (!w.ok()) return state.SkipWithError("no city window");
    w.show(5000);
    double total = 0, worst = 0;
    for (auto _ : state) {
        win32_clock::advance(50);
        auto t0 = clock_type::now();
        drain(w.frame);
        w.frame->OnIdle(0);
        drain(w.frame);
        double t = since(t0);
        total += t;
        worst = std::max(worst, t);
    }
    state.counters["ms"] = total / double(state.iterations()) * 1e3;
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["tick_kept"] = worst < 0.050 ? 1 : 0;
}
BENCHMARK(BM_IdlePass)->Unit(benchmark::kMillisecond);

// Arg: the scale of the demo city's pan (its town, its old town and its
// streets), against the whole drawing at that scale.
void BM_DemoPan30(benchmark::State& state) {
    window& w = demo();
    if (!w.ok()) return state.SkipWithError("no demo city window");
    // The town (demo/views.txt: the town round the square at 5000000,5000000).
    w.show(int(state.range(0)), GeoRect(4690000, 4725000, 5320000, 5283000));
    double base = 0;
    double ours = pan_ms(w, state, &base);
    double ms = ours / double(state.iterations()) * 1e3;
    report(state, ours, base);
    state.counters["fps"] = ms > 0 ? 1000.0 / ms : 0;
    state.counters["holds_60"] = ms <= 1000.0 / 60 ? 1 : 0;
    // The city's own options hold: anti-aliased, buildings raised.
    IVLMapView* v = w.map->GetEngineView();
    IVLMapProject* project = v->GetProject();
    IVLMapLayer* buildings = project ? project->FindLayerByTable(kBuildingsTable, true) : nullptr;
    state.counters["anti_aliased"] = project && project->IsAntiAliasing() ? 1 : 0;
    state.counters["raised"] =
        buildings && buildings->IsPseudo3D() && buildings->IsPseudo3DScale(v->GetScreen()) ? 1 : 0;
}
BENCHMARK(BM_DemoPan30)->Arg(17000)->Arg(7500)->Arg(2000)->Unit(benchmark::kMillisecond);

// The cities of the first frame: the demo and the generated city of 200,000
// addresses, with a registry of their own.
struct first_frame_cities {
    norv_test::temp_dir dir;
    std::string big = dir / "big.vldat";
    first_frame_cities() {
        setenv("NORV_REGISTRY_DIR", (dir / "registry").c_str(), 1);
        norv_bench::write_big_city(big);
    }
};

double read_file_once(const std::string& path) {
    auto t0 = clock_type::now();
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(bytes.data());
    return since(t0);
}

// Whether the frame's map has been drawn and painted, nothing of it waiting.
bool map_painted(NorvShell::NorvBaseViewFrame* frame) {
    NorvMap::MapView* map = frame ? frame->GetMapViewWindow() : nullptr;
    auto* view = map ? dynamic_cast<VLMapViewImpl*>(map->GetEngineView()) : nullptr;
    if (!view || !IsWindowVisible(map->GetSafeHwnd())) return false;
    return view->LastRender() != VLMapViewImpl::render_kind::none &&
           !GetUpdateRect(map->GetSafeHwnd(), nullptr, FALSE);
}

void BM_FirstFrameAfterNext(benchmark::State& state, bool big) {
    static first_frame_cities cities;
    use_desktop();
    const std::string path = big ? cities.big : std::string(NORV_DEMO_CITY);
    double open = 0, after = 0, read = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        auto context = std::make_shared<NorvShell::BaseViewThreadContext>(
            NorvShell::CreateBaseReference(unicore::from_utf8(path)));
        auto splash = NorvShell::StartupSplash::Start(*context, true);
        if (!context->RunStartUp(splash->Window())) return state.SkipWithError("no start-up");
        auto t1 = clock_type::now();
        splash->End(1);  // as "Далее" does
        splash->WaitEnd();
        splash.reset();
        context->ShowFrame();
        NorvShell::NorvBaseViewFrame* frame = context->GetFrame();
        bool painted = false;
        for (int pass = 0; pass < 1000 && !painted; ++pass) {
            drain(frame);
            if (frame) frame->OnIdle(0);
            drain(frame);
            painted = map_painted(frame);
            if (!painted) win32_clock::advance(10);
        }
        open += since(t0);
        after += since(t1);
        if (!painted) return state.SkipWithError("the map was not painted");
        read += read_file_once(path);
        context->DiscardFrame();  // no shut-down splash between iterations
        context.reset();
        drain(nullptr);
    }
    double n = double(state.iterations());
    state.counters["ratio"] = read > 0 ? open / read : 0;
    state.counters["open_ms"] = open / n * 1e3;
    state.counters["after_next_ms"] = after / n * 1e3;
    state.counters["read_ms"] = read / n * 1e3;
}
BENCHMARK_CAPTURE(BM_FirstFrameAfterNext, demo, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFrameAfterNext, 200000, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
