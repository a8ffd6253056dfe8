// Regions and clipping.
//
// A region is a set of disjoint rectangles in device pixels, stored in
// horizontal bands (equal top and bottom, sorted by left) from top to bottom.
// Combinations sweep the bands of both operands; polygons become pixel spans
// row by row (a pixel is inside when its centre is, by the fill rule).
#include <algorithm>
#include <cmath>
#include <set>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/recorder.h"

namespace gdi {

namespace {

using spans = std::vector<std::pair<LONG, LONG>>;

// The spans of the rectangles that cover row top, sorted by left edge. Testing this one row is
// enough for a whole band, because region_combine cuts bands at every top and bottom edge, so no
// rectangle starts or ends inside one.
spans spans_at(const std::vector<RECT>& rects, LONG top) {
    spans out;
    for (const RECT& r : rects)
        if (r.top <= top && top < r.bottom) out.push_back({r.left, r.right});
    std::sort(out.begin(), out.end());
    return out;
}

// Combines two rows of spans by cutting the line at every edge of either one and testing the left
// end of each piece, since membership cannot change between two edges. With a = [0,10) and b =
// [4,6), the cuts are 0, 4, 6, 10; RGN_DIFF keeps [0,4) and [6,10). A mode other than AND, OR or
// XOR is taken as a minus b.
spans combine_spans(const spans& a, const spans& b, int mode) {
    std::vector<LONG> xs;
    for (auto& s : a) {
        xs.push_back(s.first);
        xs.push_back(s.second);
    }
    for (auto& s : b) {
        xs.push_back(s.first);
        xs.push_back(s.second);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    auto inside = [](const spans& v, LONG x) {
        for (auto& s : v)
            if (s.first <= x && x < s.second) return true;
        return false;
    };
    spans out;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        bool ia = inside(a, xs[i]), ib = inside(b, xs[i]);
        bool in = mode == RGN_AND   ? ia && ib
                  : mode == RGN_OR  ? ia || ib
                  : mode == RGN_XOR ? ia != ib
                                    : ia && !ib;
        if (!in) continue;
        // Joins a piece to the span it touches, so RGN_OR in the example above gives one [0,10)
        // and not three pieces. Equal rows then have equal spans, which emit_band relies on to
        // merge them.
        if (!out.empty() && out.back().second == xs[i])
            out.back().second = xs[i + 1];
        else
            out.push_back({xs[i], xs[i + 1]});
    }
    return out;
}

// Builds banded rectangles from per-row spans, merging equal rows.
void emit_band(std::vector<RECT>& out, const spans& s, LONG top, LONG bottom) {
    // An empty row adds nothing, and the gap it leaves keeps the bands above and below it from
    // merging.
    if (s.empty() || bottom <= top) return;
    // Extend the previous band when it has the same spans and touches this one.
    size_t n = s.size();
    if (out.size() >= n) {
        size_t start = out.size() - n;
        bool same = out[start].bottom == top;
        for (size_t i = 0; same && i < n; ++i)
            same = out[start + i].left == s[i].first && out[start + i].right == s[i].second &&
                   out[start + i].top == out[start].top && out[start + i].bottom == top;
        // The n rectangles compared must be the whole previous band. If the rectangle before them
        // has the same top, that band has more spans than this row, and extending only part of it
        // would break the banding.
        if (same && (start == 0 || out[start - 1].top != out[start].top)) {
            for (size_t i = 0; i < n; ++i) out[start + i].bottom = bottom;
            return;
        }
    }
    for (auto& sp : s) out.push_back(RECT{sp.first, top, sp.second, bottom});
}

}  // namespace

// Sweeps from top to bottom over the distinct horizontal edges of both operands and combines the
// spans between each two neighbours. Joining {0,0,10,10} and {0,5,10,15} with RGN_OR gives edges
// 0, 5, 10, 15 and three equal bands, which emit_band merges into {0,0,10,15}. RGN_COPY returns a
// as it is, without banding it again.
std::vector<RECT> region_combine(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode) {
    if (mode == RGN_COPY) return a;
    // The set both sorts the edges and drops duplicates, so each pair of neighbours is a band of
    // non-zero height.
    std::set<LONG> ys;
    for (const RECT& r : a) {
        ys.insert(r.top);
        ys.insert(r.bottom);
    }
    for (const RECT& r : b) {
        ys.insert(r.top);
        ys.insert(r.bottom);
    }
    std::vector<RECT> out;
    std::vector<LONG> yv(ys.begin(), ys.end());
    for (size_t i = 0; i + 1 < yv.size(); ++i)
        emit_band(out, combine_spans(spans_at(a, yv[i]), spans_at(b, yv[i]), mode), yv[i],
                  yv[i + 1]);
    return out;
}

// Scan-converts closed polygons, joining the last point of each part to its first. All parts share
// one list of crossings per row, so a part inside another can cut a hole by the fill rule. Any
// mode other than WINDING counts as alternate. A limit restricts the rows visited and the spans
// kept, so a huge polygon costs no more rows than the limit has.
std::vector<RECT> region_from_polygons(const std::vector<std::vector<POINT>>& parts, int mode,
                                       const RECT* limit) {
    LONG top = 0, bottom = 0;
    bool any = false;
    for (auto& p : parts)
        for (const POINT& q : p) {
            if (!any || q.y < top) top = q.y;
            if (!any || q.y > bottom) bottom = q.y;
            any = true;
        }
    std::vector<RECT> out;
    if (!any) return out;
    if (limit) {
        top = std::max(top, limit->top);
        bottom = std::min(bottom, limit->bottom);
    }
    struct crossing {
        double x;
        int dir;
    };
    std::vector<crossing> xs;
    for (LONG y = top; y < bottom; ++y) {
        // Rows are sampled at pixel centres. Vertices have whole coordinates, so none lies exactly
        // on the sample line.
        double cy = y + 0.5;
        xs.clear();
        for (auto& p : parts) {
            size_t n = p.size();
            for (size_t i = 0; i < n && n >= 2; ++i) {
                const POINT& a = p[i];
                const POINT& b = p[(i + 1) % n];
                // Skips edges that do not cross the sample line, horizontal ones included, so the
                // division below never sees equal y values.
                if ((a.y <= cy) == (b.y <= cy)) continue;
                double x = a.x + (cy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y);
                xs.push_back({x, b.y > a.y ? 1 : -1});
            }
        }
        std::sort(xs.begin(), xs.end(),
                  [](const crossing& l, const crossing& r) { return l.x < r.x; });
        spans s;
        int wind = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            // WINDING adds the edge direction and fills while the sum is not zero; otherwise
            // crossings are counted and odd gaps are filled. Two nested squares drawn in the same
            // direction give 1, 2, 1 across the middle: WINDING fills all three gaps, alternate
            // leaves the middle one open.
            wind += mode == WINDING ? xs[i].dir : 1;
            bool in = mode == WINDING ? wind != 0 : (wind & 1);
            if (!in) continue;
            // Pixels whose centre lies in [x1, x2).
            double xl = xs[i].x, xr = xs[i + 1].x;
            if (limit) {
                xl = std::max(xl, static_cast<double>(limit->left));
                xr = std::min(xr, static_cast<double>(limit->right));
            }
            // Rounding both ends the same way gives a half-open span. An edge at x = 2.5 yields 2
            // on either side: a span starting there includes pixel 2 and one ending there leaves
            // it out, so shapes sharing an edge neither overlap nor leave a gap.
            LONG l = static_cast<LONG>(std::ceil(xl - 0.5));
            LONG r = static_cast<LONG>(std::ceil(xr - 0.5));
            if (r <= l) continue;
            // Neighbouring filled gaps, as WINDING produces at inner edges, are joined to keep the
            // spans disjoint.
            if (!s.empty() && s.back().second >= l)
                s.back().second = std::max(s.back().second, r);
            else
                s.push_back({l, r});
        }
        emit_band(out, s, y, y + 1);
    }
    return out;
}

std::vector<RECT> region_rectangles(HRGN region) {
    return region ? region->rects : std::vector<RECT>{};
}

// The smallest rectangle around the whole list, or all zeros for an empty list.
RECT region_box(const std::vector<RECT>& rects) {
    if (rects.empty()) return RECT{0, 0, 0, 0};
    RECT b = rects[0];
    for (const RECT& r : rects) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

}  // namespace gdi

using namespace gdi;

namespace {

// The result code depends on the number of rectangles, so it describes the shape only as long as
// the list is kept merged.
int region_type(const std::vector<RECT>& r) {
    return r.empty() ? NULLREGION : r.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

HRGN new_region(std::vector<RECT> rects) {
    auto* r = new region_object;
    r->rects = std::move(rects);
    return r;
}

// Accepts corners in any order: (10, 0, 2, 5) gives {2, 0, 10, 5}. A rectangle without width or
// height gives an empty list, so regions built here hold no empty rectangles.
std::vector<RECT> rect_list(int l, int t, int r, int b) {
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    if (r == l || b == t) return {};
    return {RECT{l, t, r, b}};
}

}  // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) {
    return new_region(rect_list(l, t, r, b));
}

HRGN CreateRectRgnIndirect(const RECT* r) {
    return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}

// The points of all parts lie one after another: counts {4, 3} take points 0 to 3 and then 4 to 6.
// A negative count fails before the pointer moves. Parts with no points are accepted and add
// nothing.
HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int parts, int mode) {
    if (!points || !counts || parts <= 0) return nullptr;
    std::vector<std::vector<POINT>> polys;
    const POINT* p = points;
    for (int i = 0; i < parts; ++i) {
        if (counts[i] < 0) return nullptr;
        polys.emplace_back(p, p + counts[i]);
        p += counts[i];
    }
    return new_region(region_from_polygons(polys, mode));
}

namespace gdi {

// Works as CreatePolyPolygonRgn does, but keeps only what falls inside limit, which is in the same
// pixel coordinates as the points.
HRGN CreatePolyPolygonRgnWithin(const POINT* points, const INT* counts, int parts, int mode,
                                const RECT& limit) {
    if (!points || !counts || parts <= 0) return nullptr;
    std::vector<std::vector<POINT>> polys;
    const POINT* p = points;
    for (int i = 0; i < parts; ++i) {
        if (counts[i] < 0) return nullptr;
        polys.emplace_back(p, p + counts[i]);
        p += counts[i];
    }
    return new_region(region_from_polygons(polys, mode, &limit));
}

}  // namespace gdi

HRGN CreatePolygonRgn(const POINT* points, int count, int mode) {
    INT counts[1] = {count};
    return CreatePolyPolygonRgn(points, counts, 1, mode);
}

// Takes one span per pixel row from the ellipse equation at the row's centre. For (0, 0, 4, 4),
// row 0 has dy = -0.75 and a half width of about 1.32, giving pixels 1 and 2, while row 1 reaches
// from 0 to 4.
HRGN CreateEllipticRgn(int l, int t, int r, int b) {
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    std::vector<RECT> out;
    double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0;
    // A box without width or height gives an empty region, and returning here avoids dividing by a
    // zero radius.
    if (rx <= 0 || ry <= 0) return new_region(out);
    for (int y = t; y < b; ++y) {
        double dy = (y + 0.5 - cy) / ry;
        if (dy * dy >= 1) continue;
        double half = rx * std::sqrt(1 - dy * dy);
        LONG x1 = static_cast<LONG>(std::ceil(cx - half - 0.5)),
             x2 = static_cast<LONG>(std::ceil(cx + half - 0.5));
        if (x2 > x1) out.push_back(RECT{x1, y, x2, y + 1});
    }
    // Combining with an empty list changes no pixel but merges equal rows: the 4 x 4 ellipse goes
    // from four rectangles to three, as its two middle rows are the same.
    return new_region(region_combine(out, {}, RGN_OR));
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    if (!dst || !a || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    if (mode != RGN_COPY && !b) return ERROR;
    // The result is a new list, complete before it is assigned, so dst may be the same region as a
    // or b.
    dst->rects = region_combine(a->rects, mode == RGN_COPY ? std::vector<RECT>{} : b->rects, mode);
    return region_type(dst->rects);
}

BOOL SetRectRgn(HRGN region, int l, int t, int r, int b) {
    if (!region) return FALSE;
    region->rects = rect_list(l, t, r, b);
    return TRUE;
}

// Every rectangle moves by the same amount, so the bands stay in order and need no rebuilding.
int OffsetRgn(HRGN region, int dx, int dy) {
    if (!region) return ERROR;
    for (RECT& r : region->rects) OffsetRect(&r, dx, dy);
    return region_type(region->rects);
}

int GetRgnBox(HRGN region, RECT* box) {
    if (!region || !box) return ERROR;
    *box = region_box(region->rects);
    return region_type(region->rects);
}

// Left and top edges belong to the region, right and bottom edges do not, matching the half-open
// spans used to build it.
BOOL PtInRegion(HRGN region, int x, int y) {
    if (!region) return FALSE;
    for (const RECT& r : region->rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return TRUE;
    return FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
    if (!a || !b) return FALSE;
    // Compares the covered pixels and not the lists: regions are equal when no pixel belongs to
    // just one of them. Two empty regions are equal.
    return region_combine(a->rects, b->rects, RGN_XOR).empty();
}

BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush) {
    if (!hdc || !region || !brush) return FALSE;
    // The region is in device pixels: fill its rectangles in MM_TEXT terms.
    dc_state saved = hdc->s;
    // With equal origins and extents of 1, logical and device coordinates coincide, so FillRect
    // gets the region's pixels unchanged. The clip in the state is left alone.
    hdc->s.map_mode = MM_TEXT;
    hdc->s.win_org = hdc->s.vp_org = {0, 0};
    hdc->s.win_ext = hdc->s.vp_ext = {1, 1};
    for (const RECT& r : region->rects) FillRect(hdc, &r, brush);
    hdc->s = saved;
    return TRUE;
}

// No region and an empty region are opposites here: null removes the clip, while an empty region
// sets a clip that lets nothing through. The rectangles are copied, so the caller's region can
// change afterwards without moving the clip.
int SelectClipRgn(HDC hdc, HRGN region) {
    if (!hdc) return ERROR;
    if (!region) {
        hdc->s.has_clip = false;
        hdc->s.clip.clear();
        return SIMPLEREGION;
    }
    hdc->s.has_clip = true;
    hdc->s.clip = region->rects;
    return region_type(hdc->s.clip);
}

// Only RGN_COPY accepts a null region, which then removes the clip.
int ExtSelectClipRgn(HDC hdc, HRGN region, int mode) {
    if (!hdc) return ERROR;
    if (mode == RGN_COPY) return SelectClipRgn(hdc, region);
    if (!region) return ERROR;
    // Without a clip the whole surface is the first operand, so RGN_DIFF cuts the region out of
    // the full width and height.
    std::vector<RECT> cur =
        hdc->s.has_clip ? hdc->s.clip : std::vector<RECT>{RECT{0, 0, hdc->width, hdc->height}};
    hdc->s.clip = region_combine(cur, region->rects, mode);
    hdc->s.has_clip = true;
    return region_type(hdc->s.clip);
}

namespace {

// Maps logical corners to device pixels and rounds each to the nearest. A mapping that flips an
// axis may swap the corners; rect_list puts them back in order.
std::vector<RECT> device_rect_list(HDC hdc, int l, int t, int r, int b) {
    double x1 = hdc->dev_x(l), y1 = hdc->dev_y(t), x2 = hdc->dev_x(r), y2 = hdc->dev_y(b);
    return rect_list(static_cast<int>(std::lround(x1)), static_cast<int>(std::lround(y1)),
                     static_cast<int>(std::lround(x2)), static_cast<int>(std::lround(y2)));
}

}  // namespace

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
    if (!hdc) return ERROR;
    std::vector<RECT> cur =
        hdc->s.has_clip ? hdc->s.clip : std::vector<RECT>{RECT{0, 0, hdc->width, hdc->height}};
    // An empty rectangle leaves an empty clip, which stays in force because has_clip is set.
    hdc->s.clip = region_combine(cur, device_rect_list(hdc, l, t, r, b), RGN_AND);
    hdc->s.has_clip = true;
    return region_type(hdc->s.clip);
}

int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
    if (!hdc) return ERROR;
    std::vector<RECT> cur =
        hdc->s.has_clip ? hdc->s.clip : std::vector<RECT>{RECT{0, 0, hdc->width, hdc->height}};
    // Excluding an empty rectangle changes no pixel of the clip, but a DC that had none now holds
    // its whole surface as an explicit one.
    hdc->s.clip = region_combine(cur, device_rect_list(hdc, l, t, r, b), RGN_DIFF);
    hdc->s.has_clip = true;
    return region_type(hdc->s.clip);
}

// A clip may reach beyond the surface, so it is cut to the surface before its box is taken. The
// returned type describes that cut clip, not the stored one.
int GetClipBox(HDC hdc, RECT* box) {
    if (!hdc || !box) return ERROR;
    std::vector<RECT> cur =
        hdc->s.has_clip
            ? region_combine(hdc->s.clip, {RECT{0, 0, hdc->width, hdc->height}}, RGN_AND)
            : std::vector<RECT>{RECT{0, 0, hdc->width, hdc->height}};
    RECT d = region_box(cur);
    // Back to logical units, normalised.
    double x1 = hdc->log_x(d.left), y1 = hdc->log_y(d.top), x2 = hdc->log_x(d.right),
           y2 = hdc->log_y(d.bottom);
    // An axis that runs the other way in logical units turns left and right, or top and bottom,
    // around; taking minimum and maximum keeps the box ordered.
    box->left = static_cast<LONG>(std::lround(std::min(x1, x2)));
    box->right = static_cast<LONG>(std::lround(std::max(x1, x2)));
    box->top = static_cast<LONG>(std::lround(std::min(y1, y2)));
    box->bottom = static_cast<LONG>(std::lround(std::max(y1, y2)));
    return region_type(cur);
}

// Returns 1 with a copy of the clip, 0 when there is none, leaving out untouched, and -1 for a
// null argument.
int GetClipRgn(HDC hdc, HRGN out) {
    if (!hdc || !out) return -1;
    if (!hdc->s.has_clip) return 0;
    out->rects = hdc->s.clip;
    return 1;
}

// ---- rectangles -----------------------------------------------------------

BOOL SetRect(RECT* r, int l, int t, int rr, int b) {
    if (!r) return FALSE;
    *r = {l, t, rr, b};
    return TRUE;
}

BOOL SetRectEmpty(RECT* r) {
    return SetRect(r, 0, 0, 0, 0);
}

// Inverted rectangles count as empty too, and so does a null pointer.
BOOL IsRectEmpty(const RECT* r) {
    return !r || r->right <= r->left || r->bottom <= r->top;
}

BOOL OffsetRect(RECT* r, int dx, int dy) {
    if (!r) return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}

// Negative amounts shrink, and may invert the rectangle: a width of 4 with dx = -3 becomes -2,
// which IsRectEmpty reports as empty.
BOOL InflateRect(RECT* r, int dx, int dy) {
    if (!r) return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    // Rectangles that only touch do not intersect: {0,0,4,4} and {4,0,8,4} give left = right = 4,
    // so out is zeroed.
    if (r.right <= r.left || r.bottom <= r.top) {
        *out = {0, 0, 0, 0};
        return FALSE;
    }
    *out = r;
    return TRUE;
}

BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return FALSE;
    // An empty operand must not stretch the result: {0,0,0,0} with {5,5,8,8} gives {5,5,8,8}, not
    // {0,0,8,8}.
    if (IsRectEmpty(a)) {
        *out = *b;
    } else if (IsRectEmpty(b)) {
        *out = *a;
    } else {
        *out = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(out);
}

BOOL PtInRect(const RECT* r, POINT p) {
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}
