/*
 * Implements the planner's operations on lines and rings, and the grid that narrows down neighbour
 * searches. Lines are addressed by arc length: point_at walks the segments, sub_line cuts with it,
 * and distance_to_line reports its nearest point in the same measure. The distances between shapes
 * are all reduced to distance_to_segment, after crossing and containment tests have settled the
 * cases where the answer is 0. Apart from grid_index, the functions keep no state.
 */
#include "tools/citywriter/plan_geometry.h"

#include <algorithm>

namespace citywriter {

box bounds(const std::vector<vec2>& points) {
    // A new box is inverted, so without points the result still reports empty().
    box b;
    for (vec2 p : points) b.add(p);
    return b;
}

double polyline_length(const polyline& p) {
    double s = 0;
    for (std::size_t i = 1; i < p.size(); ++i) s += length(p[i] - p[i - 1]);
    return s;
}

vec2 point_at(const polyline& p, double s, vec2* direction) {
    if (p.empty()) return {};
    if (p.size() == 1) {
        if (direction) *direction = {1, 0};
        return p[0];
    }
    for (std::size_t i = 1; i < p.size(); ++i) {
        double l = length(p[i] - p[i - 1]);
        // The last segment takes whatever length remains, and the clamp below then holds the point
        // at the line's end; a negative s gives the first point. On (0,0) (3,0) (3,4), s = 5
        // leaves 2 after the first segment and gives (3,2).
        if (s <= l || i + 1 == p.size()) {
            vec2 d = unit(p[i] - p[i - 1]);
            if (direction) *direction = d;
            double t = std::clamp(s, 0.0, l);
            return p[i - 1] + d * t;
        }
        s -= l;
    }
    return p.back();
}

polyline sub_line(const polyline& p, double s0, double s1) {
    polyline out;
    if (p.size() < 2 || s1 <= s0) return out;
    out.push_back(point_at(p, s0));
    double s = 0;
    for (std::size_t i = 1; i < p.size(); ++i) {
        s += length(p[i] - p[i - 1]);
        // Strict comparisons: a corner lying exactly at a cut is already added by point_at and
        // would otherwise appear twice.
        if (s > s0 && s < s1) out.push_back(p[i]);
    }
    out.push_back(point_at(p, s1));
    return out;
}

polyline offset_line(const polyline& p, double d) {
    polyline out;
    if (p.size() < 2) return p;
    for (std::size_t i = 0; i < p.size(); ++i) {
        vec2 n;
        if (i == 0) {
            n = left_of(unit(p[1] - p[0]));
        } else if (i + 1 == p.size()) {
            n = left_of(unit(p[i] - p[i - 1]));
        } else {
            vec2 a = left_of(unit(p[i] - p[i - 1])), b = left_of(unit(p[i + 1] - p[i]));
            vec2 m = unit(a + b);
            // c is the cosine of half the turn, and dividing by it keeps both neighbouring sides
            // at distance d. A right-angle turn has c = 0.707 and moves the corner by 1.414 d; the
            // floor of 0.25 stops sharp turns from throwing it far away.
            double c = dot(m, a);
            n = m * (1 / std::max(c, 0.25));
        }
        out.push_back(p[i] + n * d);
    }
    return out;
}

polyline smooth_curve(const std::vector<vec2>& c, double step) {
    if (c.size() < 3) return densified(c, step);
    polyline out;
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
        // The curve needs a neighbour on both sides of each span. At the ends one is made by
        // mirroring, so the curve leaves the first point along the first chord and reaches the
        // last point along the last chord.
        vec2 p0 = i == 0 ? c[0] * 2 - c[1] : c[i - 1];
        vec2 p1 = c[i], p2 = c[i + 1];
        vec2 p3 = i + 2 < c.size() ? c[i + 2] : c[i + 1] * 2 - c[i];
        int n = std::max(1, int(std::ceil(length(p2 - p1) / step)));
        // k stops short of n because t = 1 is the first point of the next span; the final control
        // point is added after the loop.
        for (int k = 0; k < n; ++k) {
            double t = double(k) / n, t2 = t * t, t3 = t2 * t;
            vec2 q = (p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 +
                      (p1 * 3 - p0 - p2 * 3 + p3) * t3) *
                     0.5;
            out.push_back(q);
        }
    }
    out.push_back(c.back());
    return out;
}

polyline densified(const polyline& p, double step) {
    polyline out;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (i > 0) {
            vec2 d = p[i] - p[i - 1];
            // A length of 25 with step 10 gives n = 3, so two points are inserted, 8.33 apart.
            // Coinciding points give n = 0 and insert nothing.
            int n = int(std::ceil(length(d) / step));
            for (int k = 1; k < n; ++k) out.push_back(p[i - 1] + d * (double(k) / n));
        }
        out.push_back(p[i]);
    }
    return out;
}

namespace {

void simplify_range(const polyline& p, std::size_t a, std::size_t b, double tol,
                    std::vector<bool>& keep) {
    if (b <= a + 1) return;
    double worst = -1;
    std::size_t at = a;
    for (std::size_t i = a + 1; i < b; ++i) {
        // Measured to the segment, not to its infinite line, so a line that turns back past its
        // ends, or ends where it began, keeps its far points.
        double d = distance_to_segment(p[i], p[a], p[b]);
        if (d > worst) worst = d, at = i;
    }
    if (worst <= tol) return;
    keep[at] = true;
    simplify_range(p, a, at, tol, keep);
    simplify_range(p, at, b, tol, keep);
}

}  // namespace

polyline simplified(const polyline& p, double tolerance) {
    if (p.size() < 3) return p;
    std::vector<bool> keep(p.size(), false);
    keep.front() = keep.back() = true;
    simplify_range(p, 0, p.size() - 1, tolerance, keep);
    polyline out;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (keep[i]) out.push_back(p[i]);
    return out;
}

double distance_to_segment(vec2 p, vec2 a, vec2 b, double* t) {
    vec2 d = b - a;
    double l2 = dot(d, d);
    // A segment of zero length counts as the point a.
    double u = l2 > 0 ? std::clamp(dot(p - a, d) / l2, 0.0, 1.0) : 0;
    if (t) *t = u;
    return length(p - (a + d * u));
}

double distance_to_line(vec2 p, const polyline& l, double* arc) {
    double best = 1e300, s = 0, best_s = 0;
    for (std::size_t i = 1; i < l.size(); ++i) {
        double t;
        double d = distance_to_segment(p, l[i - 1], l[i], &t);
        double seg = length(l[i] - l[i - 1]);
        // The strict comparison keeps the earliest position when several are equally near. An
        // empty line leaves best at 1e300 and the arc at 0.
        if (d < best) best = d, best_s = s + t * seg;
        s += seg;
    }
    if (l.size() == 1) best = length(p - l[0]);
    if (arc) *arc = best_s;
    return best;
}

bool segments_cross(vec2 a, vec2 b, vec2 c, vec2 d) {
    double d1 = cross(b - a, c - a), d2 = cross(b - a, d - a);
    double d3 = cross(d - c, a - c), d4 = cross(d - c, b - c);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    // Handles touching and collinear segments, which the strict signs above miss: a cross product
    // of exactly 0 puts r on the line through p and q, and the box test puts it between them.
    auto on = [](vec2 p, vec2 q, vec2 r, double o) {
        return o == 0 && std::fmin(p.x, q.x) <= r.x && r.x <= std::fmax(p.x, q.x) &&
               std::fmin(p.y, q.y) <= r.y && r.y <= std::fmax(p.y, q.y);
    };
    return on(a, b, c, d1) || on(a, b, d, d2) || on(c, d, a, d3) || on(c, d, b, d4);
}

double segment_distance(vec2 a, vec2 b, vec2 c, vec2 d) {
    if (segments_cross(a, b, c, d)) return 0;
    // Between segments that don't meet, the shortest distance always involves an end point of one
    // of them, so four checks are enough.
    return std::fmin(std::fmin(distance_to_segment(a, c, d), distance_to_segment(b, c, d)),
                     std::fmin(distance_to_segment(c, a, b), distance_to_segment(d, a, b)));
}

double signed_area(const polygon& p) {
    double s = 0;
    // j trails i and starts at the last vertex, which brings in the closing edge.
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) s += cross(p[j], p[i]);
    return s / 2;
}

bool contains(const polygon& p, vec2 q) {
    bool in = false;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        // Counts the edges to the right of q. With > on both ends a vertex level with q is not
        // counted twice, and horizontal edges drop out, so the division below never has a zero
        // divisor.
        if ((p[i].y > q.y) != (p[j].y > q.y) &&
            q.x < (p[j].x - p[i].x) * (q.y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            in = !in;
    }
    return in;
}

double polygon_distance(const polygon& a, const polygon& b) {
    if (a.empty() || b.empty()) return 1e300;
    // One vertex of each ring is enough: if the edges don't cross, a ring lies wholly inside or
    // outside the other, and if they do, the loop below finds 0.
    if (contains(a, b[0]) || contains(b, a[0])) return 0;
    double best = 1e300;
    for (std::size_t i = 0, j = a.size() - 1; i < a.size(); j = i++)
        for (std::size_t k = 0, l = b.size() - 1; k < b.size(); l = k++)
            best = std::fmin(best, segment_distance(a[j], a[i], b[l], b[k]));
    return best;
}

double polygon_segment_distance(const polygon& a, vec2 p, vec2 q) {
    if (a.empty()) return 1e300;
    if (contains(a, p)) return 0;
    double best = 1e300;
    for (std::size_t i = 0, j = a.size() - 1; i < a.size(); j = i++)
        best = std::fmin(best, segment_distance(a[j], a[i], p, q));
    return best;
}

vec2 centroid(const polygon& p) {
    double a = 0;
    vec2 c;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        double k = cross(p[j], p[i]);
        a += k;
        c = c + (p[j] + p[i]) * k;
    }
    // a is twice the signed area. A ring with almost none would divide by nearly 0, so the mean of
    // its vertices is used, or (0,0) for an empty ring. Otherwise the sign cancels out and either
    // direction works.
    if (std::fabs(a) < 1e-12) {
        vec2 m;
        for (vec2 q : p) m = m + q;
        return p.empty() ? m : m * (1.0 / p.size());
    }
    return c * (1 / (3 * a));
}

void grid_index::add(uint32_t item, const box& b) {
    // Item numbers index both vectors directly, so they should be dense; the vectors must grow
    // together because query reads both.
    if (boxes_.size() <= item) boxes_.resize(item + 1), seen_.resize(item + 1, 0);
    boxes_[item] = b;
    // floor, not a plain cast, so that -0.5 falls in cell -1 instead of sharing cell 0 with 0.5.
    int64_t cx0 = int64_t(std::floor(b.x0 / cell_)), cx1 = int64_t(std::floor(b.x1 / cell_));
    int64_t cy0 = int64_t(std::floor(b.y0 / cell_)), cy1 = int64_t(std::floor(b.y1 / cell_));
    for (int64_t cx = cx0; cx <= cx1; ++cx)
        for (int64_t cy = cy0; cy <= cy1; ++cy) cells_[key(cx, cy)].push_back(item);
}

// The result is a member reused by the next query on the same index, so finish with it or copy it
// first.
const std::vector<uint32_t>& grid_index::query(const box& b) const {
    out_.clear();
    // Raising the stamp makes all earlier marks stale without clearing them. When the counter
    // wraps to 0, the mark of items not yet seen, the marks are really cleared.
    if (++stamp_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0);
        stamp_ = 1;
    }
    int64_t cx0 = int64_t(std::floor(b.x0 / cell_)), cx1 = int64_t(std::floor(b.x1 / cell_));
    int64_t cy0 = int64_t(std::floor(b.y0 / cell_)), cy1 = int64_t(std::floor(b.y1 / cell_));
    for (int64_t cx = cx0; cx <= cx1; ++cx)
        for (int64_t cy = cy0; cy <= cy1; ++cy) {
            auto it = cells_.find(key(cx, cy));
            if (it == cells_.end()) continue;
            for (uint32_t item : it->second) {
                if (seen_[item] == stamp_) continue;
                seen_[item] = stamp_;
                // Sharing a cell doesn't mean the boxes meet, so the exact test decides.
                if (boxes_[item].meets(b)) out_.push_back(item);
            }
        }
    return out_;
}

}  // namespace citywriter
