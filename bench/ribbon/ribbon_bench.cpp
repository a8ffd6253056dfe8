// The standard ribbon of a city window (headless): laying it out at 1920 and
// at 800 pixels (where groups reduce) and repainting all of it, each against
// filling the same area with PatBlt in the same run; the ratios, and the
// times against one frame of 16 ms, are printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

#include "bench/support/ratio_reporter.h"
#include "tests/ui/ribbon/ribbon_fixture.h"

namespace {

using ribbon_test::window;

// One window per width, made on first use and kept for the run.
window& ribbon_at(int width) {
    static std::map<int, std::unique_ptr<window>> windows;
    auto& w = windows[width];
    if (!w) w = std::make_unique<window>(width, 300);
    return *w;
}

// A memory canvas of the ribbon's size.
struct canvas {
    HDC dc = nullptr;
    HBITMAP bm = nullptr;
    HGDIOBJ old = nullptr;
    RECT rect{};
    explicit canvas(const RECT& r) : rect(r) {
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), r.right, -r.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bm);
    }
    ~canvas() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bm);
    }
};

RECT client_of(window& w) {
    RECT r;
    GetClientRect(w.ribbon->GetSafeHwnd(), &r);
    return r;
}

void BM_Layout(benchmark::State& state) {
    window& w = ribbon_at(static_cast<int>(state.range(0)));
    for (auto _ : state) w.ribbon->Layout();
    state.counters["groups_width"] = w.ribbon->GetGroupsWidth();
}

void BM_Repaint(benchmark::State& state) {
    window& w = ribbon_at(static_cast<int>(state.range(0)));
    RECT r = client_of(w);
    canvas c(r);
    for (auto _ : state) {
        w.ribbon->DrawCommandBar(c.dc, r);
        GdiFlush();
    }
}

void BM_PatBlt(benchmark::State& state) {
    window& w = ribbon_at(static_cast<int>(state.range(0)));
    RECT r = client_of(w);
    canvas c(r);
    HBRUSH brush = CreateSolidBrush(RGB(200, 224, 190));
    HGDIOBJ old = SelectObject(c.dc, brush);
    for (auto _ : state) {
        PatBlt(c.dc, 0, 0, r.right, r.bottom, PATCOPY);
        GdiFlush();
    }
    SelectObject(c.dc, old);
    DeleteObject(brush);
}

BENCHMARK(BM_PatBlt)->Arg(1920)->Arg(800)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layout)->Arg(1920)->Arg(800)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Repaint)->Arg(1920)->Arg(800)->Unit(benchmark::kMicrosecond);

// Prints a ratio and the time of the first benchmark (in microseconds, the
// unit of the benchmarks) against one frame.
void print(const norv_bench::ratio_reporter& r, const char* what, const std::string& a,
           const std::string& b) {
    double x = r.ratio(a, b);
    if (x >= 0) std::printf("%s: %.2f (%.2f ms of a 16 ms frame)\n", what, x, r.time(a) / 1000);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    norv_bench::ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print(reporter, "layout at 1920 px / PatBlt of the ribbon", "BM_Layout/1920", "BM_PatBlt/1920");
    print(reporter, "layout at 800 px / PatBlt of the ribbon", "BM_Layout/800", "BM_PatBlt/800");
    print(reporter, "repaint at 1920 px / PatBlt of the ribbon", "BM_Repaint/1920",
          "BM_PatBlt/1920");
    print(reporter, "repaint at 800 px / PatBlt of the ribbon", "BM_Repaint/800", "BM_PatBlt/800");
    benchmark::Shutdown();
    return 0;
}
