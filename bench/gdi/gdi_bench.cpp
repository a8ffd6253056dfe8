// The drawing layer against cairo: small polygons filled and polylines
// stroked at 1920 x 1080, through platform/gdi and with cairo directly on the
// same kind of surface in the same run.  Reported: the time through GDI, the
// cairo time of the same shapes, and their ratio (target: at most 1.3).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <random>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

// Both surfaces take this size. Centres stay 10 pixels inside it while corners stray up to 12, so
// an x can run from -2 to 1922 and both sides also clip.
constexpr int kWidth = 1920, kHeight = 1080;

// count shapes of 4 points each within 12 pixels of a random centre.
std::vector<POINT> shapes(int count) {
    // The fixed seed gives every call the same sequence, so repeated runs time identical shapes.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> cx(10, kWidth - 10), cy(10, kHeight - 10), d(-12, 12);
    std::vector<POINT> pts;
    pts.reserve(static_cast<size_t>(count) * 4);
    for (int i = 0; i < count; ++i) {
        int x = cx(rng), y = cy(rng);
        // Braces evaluate left to right, so x takes its random number before y and the sequence
        // stays reproducible.
        for (int k = 0; k < 4; ++k) pts.push_back({x + d(rng), y + d(rng)});
    }
    return pts;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double cairo_run(const std::vector<POINT>& pts, bool fill) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(s);
    // Hard edges, as GDI draws them; smoothing would charge cairo for blending that the other side
    // doesn't do.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < pts.size(); i += 4) {
        double o = fill ? 0 : 0.5;
        // The same colour as RGB(51, 102, 153) in gdi_run: 0.2 * 255 = 51.
        cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
        cairo_move_to(cr, pts[i].x + o, pts[i].y + o);
        for (int k = 1; k < 4; ++k) cairo_line_to(cr, pts[i + k].x + o, pts[i + k].y + o);
        if (fill) {
            cairo_close_path(cr);
            cairo_fill(cr);
        } else {
            // The path is left open, giving three segments as Polyline does.
            cairo_stroke(cr);
        }
    }
    cairo_surface_flush(s);
    double t = seconds_since(t0);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return t;
}

double gdi_run(const std::vector<POINT>& pts, bool fill) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(nullptr, kWidth, kHeight);
    HGDIOBJ old_bm = SelectObject(dc, bm);
    HBRUSH brush = CreateSolidBrush(RGB(51, 102, 153));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(51, 102, 153));
    HGDIOBJ old_brush = SelectObject(dc, brush);
    // Polygon also outlines with the selected pen; the null pen leaves only the fill to compare.
    HGDIOBJ old_pen = SelectObject(dc, fill ? GetStockObject(NULL_PEN) : pen);
    auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < pts.size(); i += 4) {
        if (fill)
            Polygon(dc, &pts[i], 4);
        else
            Polyline(dc, &pts[i], 4);
    }
    // GDI may batch calls, so the flush must come before the clock is read.
    GdiFlush();
    double t = seconds_since(t0);
    // The old objects go back first, since a GDI object shouldn't be deleted while selected into a
    // DC.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_bm);
    DeleteObject(pen);
    DeleteObject(brush);
    DeleteObject(bm);
    DeleteDC(dc);
    return t;
}

void run(benchmark::State& state, bool fill) {
    std::vector<POINT> pts = shapes(static_cast<int>(state.range(0)));
    double gdi_total = 0, cairo_total = 0;
    for (auto _ : state) {
        double c = cairo_run(pts, fill);
        double g = gdi_run(pts, fill);
        cairo_total += c;
        gdi_total += g;
        // Only the GDI time becomes the benchmark's time; cairo's shows up in the counters alone.
        state.SetIterationTime(g);
    }
    state.counters["cairo_s"] = benchmark::Counter(cairo_total / state.iterations());
    state.counters["ratio"] = benchmark::Counter(cairo_total > 0 ? gdi_total / cairo_total : 0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FillPolygons(benchmark::State& state) { run(state, true); }
void BM_StrokePolylines(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_FillPolygons)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokePolylines)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
