// The aliased rasteriser against cairo's aliased drawing of the same shapes:
// polygons, one-pixel and wide lines on random and on right-angled shapes,
// clipping, and coordinates far outside the bitmap.
#include "platform/gdi/aliased_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

using gdi::raster_target;

constexpr int W = 160, H = 120;

// A white bitmap of the rasteriser and a white cairo surface beside it.
struct canvas {
    canvas(bool bottom_up = false) {
        bm.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
        bm.width = W, bm.height = H, bm.bottom_up = bottom_up;
        ref = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
        cr = cairo_create(ref);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_tolerance(cr, gdi::kCurveTolerance);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) bm.row(y)[x] = 0xFFFFFFFFu;
    }
    ~canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(ref);
    }
    bool ours(int x, int y) const { return (bm.row(y)[x] & 0xFFFFFF) == 0; }
    bool cairos(int x, int y) {
        cairo_surface_flush(ref);
        auto* p = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(ref));
        return (p[y * (cairo_image_surface_get_stride(ref) / 4) + x] & 0xFFFFFF) == 0;
    }
    // Pixels painted by one side only, and all of cairo's.
    std::pair<long, long> compare() {
        long diff = 0, ink = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                bool c = cairos(x, y);
                ink += c;
                diff += c != ours(x, y);
            }
        return {diff, ink};
    }
    void path(const std::vector<double>& xy, bool close) {
        cairo_move_to(cr, xy[0], xy[1]);
        for (std::size_t i = 2; i < xy.size(); i += 2) cairo_line_to(cr, xy[i], xy[i + 1]);
        if (close) cairo_close_path(cr);
    }
    void cairo_line(const std::vector<double>& xy, bool close, double width) {
        path(xy, close);
        bool thin = width <= 1;
        cairo_set_line_width(cr, width);
        cairo_set_line_cap(cr, thin ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, thin ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }
    gdi::bitmap_object bm;
    cairo_surface_t* ref;
    cairo_t* cr;
};

std::vector<double> random_points(std::mt19937& rng, int n, double offset) {
    std::vector<double> xy;
    for (int i = 0; i < n; ++i) {
        xy.push_back(int(rng() % (W + 40)) - 20 + offset);
        xy.push_back(int(rng() % (H + 40)) - 20 + offset);
    }
    return xy;
}

TEST(AliasedRaster, PolygonsPaintWhatCairoPaints) {
    std::mt19937 rng(5);
    long diff = 0, ink = 0;
    for (int k = 0; k < 400; ++k) {
        canvas c(k % 3 == 0);
        int parts = 1 + k % 3;
        std::vector<double> xy;
        std::vector<int> counts;
        for (int p = 0; p < parts; ++p) {
            int n = 3 + rng() % 6;
            std::vector<double> part = random_points(rng, n, k % 2 ? 0.5 : 0);
            c.path(part, true);
            xy.insert(xy.end(), part.begin(), part.end());
            counts.push_back(n);
        }
        bool winding = k % 4 >= 2;
        cairo_set_fill_rule(c.cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(c.cr);
        gdi::raster_fill(raster_target{&c.bm, nullptr}, xy.data(), counts.data(), parts, winding,
                         0xFF000000u);
        auto [d, i] = c.compare();
        diff += d, ink += i;
    }
    // Pixels whose centres lie exactly on a slanted edge may fall either
    // way: cairo decides them by its fixed-point stepping.
    EXPECT_LT(diff * 300, ink) << diff << " of " << ink;
}

TEST(AliasedRaster, LinesPaintWhatCairoPaints) {
    std::mt19937 rng(9);
    struct totals {
        long diff = 0, ink = 0;
    } thin_square, thin_random, wide;
    for (int k = 0; k < 300; ++k) {
        canvas c;
        bool closed = k % 2;
        // Right-angled runs through pixel centres, as map outlines and
        // streets mostly are; the closed ones are rectangles.
        std::vector<double> square;
        double x = 10.5 + rng() % 40, y = 10.5 + rng() % 40;
        for (int i = 0; i < (closed ? 4 : 5); ++i) {
            square.push_back(x), square.push_back(y);
            if (closed && i == 2)
                x = square[0];
            else if (i % 2)
                y = 5.5 + rng() % (H - 10);
            else
                x = 5.5 + rng() % (W - 10);
        }
        c.cairo_line(square, closed, 1);
        gdi::raster_stroke(raster_target{&c.bm, nullptr}, square.data(), int(square.size() / 2),
                           closed, 1, 0xFF000000u);
        auto [d, i] = c.compare();
        thin_square.diff += d, thin_square.ink += i;

        canvas r;
        std::vector<double> any = random_points(rng, 3 + rng() % 5, 0.5);
        r.cairo_line(any, closed, 1);
        gdi::raster_stroke(raster_target{&r.bm, nullptr}, any.data(), int(any.size() / 2), closed,
                           1, 0xFF000000u);
        auto [d2, i2] = r.compare();
        thin_random.diff += d2, thin_random.ink += i2;

        canvas w;
        double width = 2 + rng() % 14;
        std::vector<double> thick = random_points(rng, 2 + rng() % 5, int(width) % 2 ? 0.5 : 0);
        w.cairo_line(thick, closed, width);
        gdi::raster_stroke(raster_target{&w.bm, nullptr}, thick.data(), int(thick.size() / 2),
                           closed, width, 0xFF000000u);
        auto [d3, i3] = w.compare();
        wide.diff += d3, wide.ink += i3;
    }
    EXPECT_EQ(thin_square.diff, 0) << thin_square.diff << " of " << thin_square.ink;
    // Sharp corners: cairo's inner joins differ by a pixel here and there.
    EXPECT_LT(thin_random.diff * 20, thin_random.ink)
        << thin_random.diff << " of " << thin_random.ink;
    // Round ends and joins: exact discs against cairo's polygons.
    EXPECT_LT(wide.diff * 200, wide.ink) << wide.diff << " of " << wide.ink;
}

// Which pixels of each row a convex ring covers, by its definition: those
// whose centres lie between the row's leftmost and rightmost crossing of
// the ring's edges (edges half-open at their lower end).
std::vector<bool> convex_cover(const std::vector<double>& xy) {
    std::vector<bool> cover(W * H, false);
    const int n = int(xy.size() / 2);
    for (int y = 0; y < H; ++y) {
        const double yc = y + 0.5;
        double xl = INFINITY, xr = -INFINITY;
        int found = 0;
        for (int i = 0; i < n; ++i) {
            const double* a = &xy[2 * i];
            const double* b = &xy[2 * ((i + 1) % n)];
            if ((a[1] <= yc && yc < b[1]) || (b[1] <= yc && yc < a[1])) {
                double x = a[0] + (yc - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
                xl = std::min(xl, x), xr = std::max(xr, x);
                ++found;
            }
        }
        if (found < 2) continue;
        for (int x = 0; x < W; ++x) cover[y * W + x] = xl <= x + 0.5 && x + 0.5 < xr;
    }
    return cover;
}

TEST(AliasedRaster, ConvexRingsCoverExactlyThePixelsBetweenTheirCrossings) {
    // Rings round a centre at increasing angles (convex), their corners on
    // whole pixels, pixel centres and anywhere, some reaching past the
    // bitmap; a pixel centre on an edge is decided by the crossing's value.
    std::mt19937 rng(17);
    long ink = 0;
    for (int k = 0; k < 600; ++k) {
        const int n = 3 + int(rng() % 14);
        const double cx = int(rng() % (W + 40)) - 20, cy = int(rng() % (H + 40)) - 20;
        const double r = 2 + rng() % 60, turn = (rng() % 1000) / 1000.0;
        std::vector<double> xy;
        for (int i = 0; i < n; ++i) {
            double a = 2 * M_PI * (i + turn) / n;
            double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
            if (k % 3 == 0) x = std::round(x), y = std::round(y);
            if (k % 3 == 1) x = std::round(x) + 0.5, y = std::round(y) + 0.5;
            xy.push_back(x), xy.push_back(y);
        }
        canvas c(k % 2 == 1);
        gdi::raster_fill(raster_target{&c.bm, nullptr}, xy.data(), &n, 1, k % 4 >= 2, 0xFF000000u);
        std::vector<bool> want = convex_cover(xy);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                ASSERT_EQ(c.ours(x, y), want[y * W + x]) << "ring " << k << " at " << x << "," << y;
                ink += want[y * W + x];
            }
    }
    EXPECT_GT(ink, 100000);
}

TEST(AliasedRaster, ClipRectanglesAndTheBitmapBound) {
    const std::vector<double> ring = {-30, -20, 200, 10, 120, 150, -5, 90};
    const int n = 4;
    canvas whole, clipped;
    gdi::raster_fill(raster_target{&whole.bm, nullptr}, ring.data(), &n, 1, false, 0xFF000000u);
    std::vector<RECT> clip = {{10, 5, 60, 40}, {70, 5, 100, 40}, {0, 80, 160, 90}};
    gdi::raster_fill(raster_target{&clipped.bm, &clip}, ring.data(), &n, 1, false, 0xFF000000u);
    long inside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool in = false;
            for (const RECT& r : clip)
                in = in || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
            ASSERT_EQ(clipped.ours(x, y), in && whole.ours(x, y)) << x << "," << y;
            inside += clipped.ours(x, y);
        }
    EXPECT_GT(inside, 1000);
    // An empty clip paints nothing.
    canvas none;
    std::vector<RECT> empty;
    gdi::raster_stroke(raster_target{&none.bm, &empty}, ring.data(), n, true, 9, 0xFF000000u);
    EXPECT_EQ(none.compare().second, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_FALSE(none.ours(x, y));
}

TEST(AliasedRaster, FarCoordinatesPaintOnlyTheBitmap) {
    // Shapes of a damaged drawing reach far outside: the work stays the
    // bitmap's, and the rows and columns are clamped.
    canvas c(true);
    const std::vector<double> big = {-2e9, -1e9, 2e9, -1.5e9, 1e9, 2e9, -2e9, 1.9e9};
    const int n = 4;
    auto t0 = std::chrono::steady_clock::now();
    gdi::raster_fill(raster_target{&c.bm, nullptr}, big.data(), &n, 1, true, 0xFF000000u);
    gdi::raster_stroke(raster_target{&c.bm, nullptr}, big.data(), n, true, 1, 0xFF000000u);
    gdi::raster_stroke(raster_target{&c.bm, nullptr}, big.data(), n, false, 30, 0xFF000000u);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    long ink = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ink += c.ours(x, y);
    EXPECT_EQ(ink, long(W) * H);
}

}  // namespace
