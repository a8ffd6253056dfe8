#include "platform/gdi/aliased_raster.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gdi {
namespace {

// cairo's default miter limit: a join whose miter would be longer than ten
// half widths is bevelled.
constexpr double kMiterLimit = 10;

// The rows and columns a shape may paint: the bitmap, cut to the clip.
struct bounds {
    int top, bottom, left, right;  // [top, bottom) x [left, right)
};

bounds bounds_of(const raster_target& t) {
    bounds b{0, t.bitmap->height, 0, t.bitmap->width};
    if (t.clip) {
        int top = INT32_MAX, bottom = INT32_MIN, left = INT32_MAX, right = INT32_MIN;
        for (const RECT& r : *t.clip) {
            top = std::min<int>(top, r.top), bottom = std::max<int>(bottom, r.bottom);
            left = std::min<int>(left, r.left), right = std::max<int>(right, r.right);
        }
        b.top = std::max(b.top, top), b.bottom = std::min(b.bottom, bottom);
        b.left = std::max(b.left, left), b.right = std::min(b.right, right);
    }
    return b;
}

// The first pixel whose centre lies at or after x, as an int kept near the
// bounds (coordinates of a damaged drawing may be huge).
int first_pixel_at(double x, const bounds& b) {
    // ceil(v) > k just when v > k for a whole k: the clamps come first, and
    // the rounding up of what is left (well within an int) by truncation.
    const double v = x - 0.5;
    if (!(v > b.left - 1)) return b.left - 1;  // also NaN
    if (v > b.right + 1) return b.right + 1;
    const int t = static_cast<int>(v);  // towards zero
    return t + (t < v);
}

// Sets the pixels [p, e) to v.  Most runs of a map are short (the rows of
// small buildings and of their outlines): a run of four pixels or more is
// set four at a store, its last four by a store that may overlap the one
// before; a shorter one by three stores that cover it, with no loop.
inline void fill_pixels(uint32_t* p, uint32_t* e, uint32_t v) {
    const std::ptrdiff_t n = e - p;
    if (n <= 0) return;
#if defined(__SSE2__)
    if (n >= 4) {
        const __m128i four = _mm_set1_epi32(static_cast<int>(v));
        for (uint32_t* last = e - 4; p < last; p += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(e - 4), four);
        return;
    }
#else
    if (n >= 4) {
        for (; p < e; ++p) *p = v;
        return;
    }
#endif
    p[0] = v, p[n >> 1] = v, p[n - 1] = v;
}

class painter {
public:
    painter(const raster_target& t, uint32_t pixel) : t_(t), b_(bounds_of(t)), pixel_(pixel) {
        cairo_surface_t* surface = t.bitmap->surface;
        base_ = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
        stride_ = cairo_image_surface_get_stride(surface) / 4;
        // Row y of the picture at top_ + y * step_, whatever the layout.
        const bitmap_object& bm = *t.bitmap;
        top_ = bm.bottom_up ? base_ + std::ptrdiff_t(bm.height - 1) * stride_ : base_;
        step_ = bm.bottom_up ? -stride_ : stride_;
    }

    const bounds& area() const { return b_; }

    // Whether a shape whose points lie within [x0, x1] x [y0, y1] paints
    // nothing: it lies wholly beside the area by more than a pixel.  Only
    // shapes of moderate coordinates are judged (their crossings are then
    // within a tiny fraction of a pixel of their points' range).
    bool misses(double x0, double y0, double x1, double y1) const {
        constexpr double kModerate = 1e7;
        if (!(x0 > -kModerate && x1 < kModerate && y0 > -kModerate && y1 < kModerate)) return false;
        return x1 < b_.left - 1 || x0 > b_.right + 1 || y1 < b_.top - 1 || y0 > b_.bottom + 1;
    }

    // The pixels whose centres lie in [xl, xr) on row y (a row of the area).
    [[gnu::always_inline]] void span(int y, double xl, double xr) {
        int a = first_pixel_at(xl, b_), e = first_pixel_at(xr, b_);
        a = std::max(a, b_.left), e = std::min(e, b_.right);
        if (a >= e) return;
        uint32_t* row = top_ + std::ptrdiff_t(y) * step_;
        if (!t_.clip) {
            fill_pixels(row + a, row + e, pixel_);
            return;
        }
        for (const RECT& r : *t_.clip) {
            if (y < r.top || y >= r.bottom) continue;
            int l = std::max<int>(a, r.left), rr = std::min<int>(e, r.right);
            if (l < rr) fill_pixels(row + l, row + rr, pixel_);
        }
    }

    // The rows whose centres lie in [y0, y1), cut to the area.
    std::pair<int, int> rows(double y0, double y1) const {
        double first = std::ceil(y0 - 0.5), end = std::ceil(y1 - 0.5);
        int a = !(first > b_.top) ? b_.top : first >= b_.bottom ? b_.bottom : int(first);
        int e = !(end < b_.bottom) ? b_.bottom : end <= b_.top ? b_.top : int(end);
        return {a, std::max(a, e)};
    }

private:
    const raster_target& t_;
    bounds b_;
    uint32_t pixel_;
    uint32_t* base_;
    std::ptrdiff_t stride_;
    uint32_t* top_;
    std::ptrdiff_t step_;
};

struct edge {
    double y0, y1;  // y0 < y1
    double x0;      // x at y0
    double dxdy;
    int dir;  // +1 downwards, -1 upwards
};

struct crossing {
    double x;
    int dir;
};

// Scratch lists reused by every call of a thread.
struct scratch {
    std::vector<edge> edges;
    std::vector<const edge*> active;
    std::vector<crossing> crossings;
    std::vector<double> piece;
};

scratch& local_scratch() {
    thread_local scratch s;
    return s;
}

void fill_polygons(painter& p, const double* xy, const int* counts, int parts, bool winding) {
    scratch& s = local_scratch();
    std::vector<edge>& edges = s.edges;
    edges.clear();
    double ymin = INFINITY, ymax = -INFINITY, xmin = INFINITY, xmax = -INFINITY;
    int at = 0;
    for (int k = 0; k < parts; ++k) {
        int n = counts[k];
        for (int i = 0; i < n; ++i) {
            const double* a = xy + 2 * (at + i);
            const double* b = xy + 2 * (at + (i + 1 == n ? 0 : i + 1));
            if (a[1] == b[1]) continue;
            edge e;
            if (a[1] < b[1]) {
                e = {a[1], b[1], a[0], 0, 1};
                e.dxdy = (b[0] - a[0]) / (b[1] - a[1]);
            } else {
                e = {b[1], a[1], b[0], 0, -1};
                e.dxdy = (a[0] - b[0]) / (a[1] - b[1]);
            }
            if (!std::isfinite(e.dxdy) || !std::isfinite(e.x0)) continue;
            ymin = std::min(ymin, e.y0), ymax = std::max(ymax, e.y1);
            xmin = std::min({xmin, a[0], b[0]}), xmax = std::max({xmax, a[0], b[0]});
            edges.push_back(e);
        }
        at += n;
    }
    if (edges.empty() || p.misses(xmin, ymin, xmax, ymax)) return;
    auto [first, end] = p.rows(ymin, ymax);
    if (first >= end) return;
    std::sort(edges.begin(), edges.end(), [](const edge& a, const edge& b) { return a.y0 < b.y0; });
    std::vector<const edge*>& active = s.active;
    std::vector<crossing>& cross = s.crossings;
    active.clear();
    std::size_t next = 0;
    for (int y = first; y < end; ++y) {
        const double yc = y + 0.5;
        while (next < edges.size() && edges[next].y0 <= yc) {
            if (yc < edges[next].y1) active.push_back(&edges[next]);
            ++next;
        }
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [yc](const edge* e) { return e->y1 <= yc; }),
                     active.end());
        if (active.empty()) {
            if (next == edges.size()) break;
            continue;
        }
        cross.clear();
        for (const edge* e : active) cross.push_back({e->x0 + (yc - e->y0) * e->dxdy, e->dir});
        // Few crossings: an insertion sort.
        for (std::size_t i = 1; i < cross.size(); ++i)
            for (std::size_t j = i; j > 0 && cross[j].x < cross[j - 1].x; --j)
                std::swap(cross[j], cross[j - 1]);
        if (!winding) {
            for (std::size_t i = 0; i + 1 < cross.size(); i += 2)
                p.span(y, cross[i].x, cross[i + 1].x);
        } else {
            int w = 0;
            double from = 0;
            for (const crossing& c : cross) {
                int before = w;
                w += c.dir;
                if (before == 0 && w != 0) from = c.x;
                if (before != 0 && w == 0) p.span(y, from, c.x);
            }
        }
    }
}

// A convex polygon (at most kConvexMost points): on every row between its
// two crossings.  Only the edges that span the row are looked at: they are
// taken in order of their tops and dropped past their bottoms.
constexpr int kConvexMost = 16;

void fill_convex(painter& p, const double* q, int n) {
    double ymin = q[1], ymax = q[1], xmin = q[0], xmax = q[0];
    for (int i = 1; i < n; ++i) {
        ymin = std::min(ymin, q[2 * i + 1]), ymax = std::max(ymax, q[2 * i + 1]);
        xmin = std::min(xmin, q[2 * i]), xmax = std::max(xmax, q[2 * i]);
    }
    // Beside a clipped part (a strip of the map redrawn): no row is looked at.
    if (p.misses(xmin, ymin, xmax, ymax)) return;
    auto [first, end] = p.rows(ymin, ymax);
    if (first >= end) return;
    // An edge from a to b crosses the row at yc when top <= yc < bottom, at
    // a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y).
    struct side {
        double top, bottom, ax, ay, dx, dy;
    };
    side edges[kConvexMost];
    int m = 0;
    for (int i = 0; i < n && m < kConvexMost; ++i) {
        const double* a = q + 2 * i;
        const double* b = q + 2 * (i + 1 == n ? 0 : i + 1);
        // Level edges cross no row; nor do edges of an unordered (NaN) y.
        if (!(a[1] < b[1]) && !(b[1] < a[1])) continue;
        side e{std::min(a[1], b[1]), std::max(a[1], b[1]), a[0], a[1], b[0] - a[0], b[1] - a[1]};
        int j = m++;
        for (; j > 0 && edges[j - 1].top > e.top; --j) edges[j] = edges[j - 1];
        edges[j] = e;
    }
    int active[kConvexMost];
    int live = 0, next = 0;
    for (int y = first; y < end; ++y) {
        const double yc = y + 0.5;
        while (next < m && edges[next].top <= yc) active[live++] = next++;
        double xl = INFINITY, xr = -INFINITY;
        int found = 0, kept = 0;
        for (int k = 0; k < live; ++k) {
            const side& e = edges[active[k]];
            if (!(yc < e.bottom)) continue;  // past its bottom: dropped
            active[kept++] = active[k];
            double x = e.ax + (yc - e.ay) * e.dx / e.dy;
            xl = std::min(xl, x), xr = std::max(xr, x);
            ++found;
        }
        live = kept;
        if (found >= 2) p.span(y, xl, xr);
        if (live == 0 && next == m) break;
    }
}

// The rectangle [x0, x1) x [y0, y1) of pixel centres.
void fill_rect(painter& p, double x0, double y0, double x1, double y1) {
    if (p.misses(x0, y0, x1, y1)) return;
    auto [first, end] = p.rows(y0, y1);
    for (int y = first; y < end; ++y) p.span(y, x0, x1);
}

void fill_quad(painter& p, const double (&q)[8]) {
    fill_convex(p, q, 4);
}

// Whether the polygon is convex (turning one way; straight runs and
// repeated points allowed).
bool is_convex(const double* xy, int n) {
    int sign = 0;
    for (int i = 0; i < n; ++i) {
        const double* a = xy + 2 * i;
        const double* b = xy + 2 * ((i + 1) % n);
        const double* c = xy + 2 * ((i + 2) % n);
        double turn = (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
        if (turn == 0) continue;
        int s = turn > 0 ? 1 : -1;
        if (sign == 0)
            sign = s;
        else if (s != sign)
            return false;
    }
    // Turning one way can still wind round more than once (a star): then
    // the edges' x direction changes sign more than twice.
    int changes = 0, last = 0;
    for (int i = 0; i <= n; ++i) {
        double dx = xy[2 * ((i + 1) % n)] - xy[2 * (i % n)];
        int d = dx > 0 ? 1 : dx < 0 ? -1 : 0;
        if (d == 0) continue;
        if (last != 0 && d != last) ++changes;
        last = d;
    }
    return changes <= 2;
}

void fill_disc(painter& p, double cx, double cy, double r) {
    if (p.misses(cx - r, cy - r, cx + r, cy + r)) return;
    auto [first, end] = p.rows(cy - r, cy + r);
    for (int y = first; y < end; ++y) {
        double dy = y + 0.5 - cy;
        double h2 = r * r - dy * dy;
        if (h2 <= 0) continue;
        double h = std::sqrt(h2);
        p.span(y, cx - h, cx + h);
    }
}

}  // namespace

void raster_fill(const raster_target& t, const double* xy, const int* counts, int parts,
                 bool winding, uint32_t pixel) {
    painter p(t, pixel);
    // A small convex ring (the commonest shape) needs no edge lists.
    if (parts == 1 && counts[0] >= 3 && counts[0] <= kConvexMost && is_convex(xy, counts[0])) {
        fill_convex(p, xy, counts[0]);
        return;
    }
    fill_polygons(p, xy, counts, parts, winding);
}

void raster_stroke(const raster_target& t, const double* xy, int count, bool closed, double width,
                   uint32_t pixel) {
    if (count <= 0) return;
    painter p(t, pixel);
    const bool thin = width <= 1;
    const double half = thin ? 0.5 : width / 2;
    {
        // A line wholly beside the area paints nothing: its pieces reach a
        // half width past its points, miter tips ten half widths.
        double x0 = xy[0], x1 = xy[0], y0 = xy[1], y1 = xy[1];
        for (int i = 1; i < count; ++i) {
            x0 = std::min(x0, xy[2 * i]), x1 = std::max(x1, xy[2 * i]);
            y0 = std::min(y0, xy[2 * i + 1]), y1 = std::max(y1, xy[2 * i + 1]);
        }
        const double reach = (thin ? kMiterLimit : 1) * half + 1;
        if (p.misses(x0 - reach, y0 - reach, x1 + reach, y1 + reach)) return;
    }
    const int segments = closed ? count : count - 1;
    auto point = [&](int i) { return xy + 2 * (i % count); };
    // The segments' rectangles, and for the thin pen the unit direction of
    // each (0, 0 for a segment of no length).
    std::vector<double>& dirs = local_scratch().piece;
    dirs.assign(2 * std::size_t(std::max(segments, 0)), 0.0);
    for (int i = 0; i < segments; ++i) {
        const double* a = point(i);
        const double* b = point(i + 1);
        double dx = b[0] - a[0], dy = b[1] - a[1];
        double len = std::hypot(dx, dy);
        if (!(len > 0)) continue;
        double ux = dx / len, uy = dy / len;
        dirs[2 * i] = ux, dirs[2 * i + 1] = uy;
        if (dx == 0 || dy == 0) {
            // Along an axis: a rectangle.
            double hx = dy == 0 ? 0 : half, hy = dx == 0 ? 0 : half;
            fill_rect(p, std::min(a[0], b[0]) - hx, std::min(a[1], b[1]) - hy,
                      std::max(a[0], b[0]) + hx, std::max(a[1], b[1]) + hy);
            continue;
        }
        double nx = -uy * half, ny = ux * half;
        const double q[8] = {a[0] + nx, a[1] + ny, b[0] + nx, b[1] + ny,
                             b[0] - nx, b[1] - ny, a[0] - nx, a[1] - ny};
        fill_quad(p, q);
    }
    if (!thin) {
        // Round joins and ends: a disc at every vertex.
        for (int i = 0; i < count; ++i) fill_disc(p, point(i)[0], point(i)[1], half);
        return;
    }
    // Mitred joins between consecutive segments of length; segments of no
    // length are passed over, as cairo drops them.
    int previous = -1;
    int first = -1;
    auto join = [&](int in, int out) {
        double ux = dirs[2 * in], uy = dirs[2 * in + 1], vx = dirs[2 * out], vy = dirs[2 * out + 1];
        double turn = ux * vy - uy * vx;  // > 0: turning towards +y of +x
        double c = ux * vx + uy * vy;
        if (std::fabs(turn) < 1e-12 && c > 0) return;  // straight on
        const double* v = point(out);
        // The outer side is away from the turn.
        double s = turn > 0 ? -half : half;
        double ax = v[0] - uy * s, ay = v[1] + ux * s;
        double bx = v[0] - vy * s, by = v[1] + vx * s;
        // cairo joins the inner sides through the vertex as well: the
        // triangle of the vertex and the segments' inner corners.
        const double inner[8] = {v[0],          v[1],          v[0] + uy * s, v[1] - ux * s,
                                 v[0] + vy * s, v[1] - vx * s, v[0] + vy * s, v[1] - vx * s};
        fill_quad(p, inner);
        if (1 + c >= 2 / (kMiterLimit * kMiterLimit)) {
            // Miter tip: along the bisector, at half / cos(turning / 2).
            double mx = v[0] + (-uy - vy) * s / (1 + c), my = v[1] + (ux + vx) * s / (1 + c);
            const double q[8] = {v[0], v[1], ax, ay, mx, my, bx, by};
            fill_quad(p, q);
        } else {
            const double q[8] = {v[0], v[1], ax, ay, bx, by, bx, by};
            fill_quad(p, q);
        }
    };
    for (int i = 0; i < segments; ++i) {
        if (dirs[2 * i] == 0 && dirs[2 * i + 1] == 0) continue;
        if (previous >= 0) join(previous, i);
        if (first < 0) first = i;
        previous = i;
    }
    if (closed && first >= 0 && previous != first) join(previous, first);
}

}  // namespace gdi
