// The standard ribbon of a city window (headless): laying it out at 1920 and
// at 800 pixels (where groups reduce) and repainting all of it, each against
// filling the same area with PatBlt in the same run; the ratios, and the
// times against one frame of 16 ms, are printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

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

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void ratio(const char* what, const std::string& a, const std::string& b) const {
        auto x = times_.find(a), y = times_.find(b);
        if (x == times_.end() || y == times_.end() || y->second <= 0) return;
        // Times are in microseconds (the unit of the benchmarks).
        std::printf("%s: %.2f (%.2f ms of a 16 ms frame)\n", what, x->second / y->second,
                    x->second / 1000);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("layout at 1920 px / PatBlt of the ribbon", "BM_Layout/1920", "BM_PatBlt/1920");
    reporter.ratio("layout at 800 px / PatBlt of the ribbon", "BM_Layout/800", "BM_PatBlt/800");
    reporter.ratio("repaint at 1920 px / PatBlt of the ribbon", "BM_Repaint/1920",
                   "BM_PatBlt/1920");
    reporter.ratio("repaint at 800 px / PatBlt of the ribbon", "BM_Repaint/800", "BM_PatBlt/800");
    benchmark::Shutdown();
    return 0;
}
