/*
 * Geometric tests on plain point arrays: point in ring, segment and polyline intersection,
 * distance to a polyline, and how two rings lie to each other. Polyline tests halve their input
 * until single segments remain and drop halves whose bounding boxes do not overlap. The ring tests
 * first collect the places where the boundaries meet, then look at the neighbouring vertices there
 * to tell on which side a ring continues.
 */
#include "geometry/geo_relations.h"

#include <algorithm>
#include <cmath>

namespace geo {
namespace {

// Vectors in doubles: differences of 32-bit coordinates do not fit 32 bits.
struct vec {
    double x, y;
};
vec sub(GeoPoint a, GeoPoint b) { return {double(a.x) - b.x, double(a.y) - b.y}; }
double cross(vec u, vec w) { return u.x * w.y - u.y * w.x; }
double dot(vec u, vec w) { return u.x * w.x + u.y * w.y; }

// Saturates instead of overflowing. The lower limit is -2147483649 because truncation toward zero
// still brings -2147483648.5 into range. A value that is not a number fails the first test and
// gives INT32_MIN.
int32_t trunc32(double v) {
    if (!(v > -2147483649.0)) return INT32_MIN;
    if (!(v < 2147483648.0)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

bool boxes_overlap(const GeoRect& a, const GeoRect& b) { return a.BoundsOverlap(b); }

}  // namespace

GeoRect PointsBounds(const GeoPoint* p, int32_t n) {
    GeoRect r;
    if (n <= 0) return r;
    r.minX = r.maxX = p[0].x;
    r.minY = r.maxY = p[0].y;
    for (int32_t i = 1; i < n; ++i) {
        r.minX = std::min(r.minX, p[i].x), r.maxX = std::max(r.maxX, p[i].x);
        r.minY = std::min(r.minY, p[i].y), r.maxY = std::max(r.maxY, p[i].y);
    }
    return r;
}

// Counts the edges met going from p toward smaller x; an odd count means inside. For p (5, 5) in
// the square from 0 to 10, the edge at x 0 counts, the one at x 10 lies beyond p and the
// horizontal ones are skipped, so the count is 1. A vertex of the ring counts as inside.
bool PointInRing(GeoPoint p, const GeoPoint* v, int32_t n) {
    if (n <= 0) return false;
    for (int32_t i = 0; i < n; ++i)
        if (p == v[i]) return true;
    int c = 0;
    auto edge = [&](GeoPoint a, GeoPoint b) {
        double x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y;
        double xm = std::min(x1, x2);
        if (p.x < xm || y1 == y2) return;
        double lo = std::min(y1, y2), hi = std::max(y1, y2);
        // An edge counts at its lower end but not at its upper end. Where a ring passes upward
        // through a vertex to the left of p, the two edges there thus count once together.
        if (p.y == lo) {
            ++c;
        } else if (lo <= p.y && p.y < hi) {
            if (x1 == x2) {
                ++c;
            } else {
                // The edge as y = h * x + k. For the edge from (0, 0) to (10, 5) and p (7, 3), h
                // is 0.5, k is 0 and X is 6, which is not beyond p, so the edge counts.
                double h = (y1 - y2) / (x1 - x2);
                double k = ((y1 + y2) - h * (x1 + x2)) / 2;
                double X = std::trunc((p.y - k) / h);
                if (xm <= X && X <= p.x) ++c;
            }
        }
    };
    for (int32_t i = 0; i + 1 < n; ++i) edge(v[i], v[i + 1]);
    // A ring that does not repeat its first point still gets its closing edge.
    if (!(v[0] == v[n - 1])) edge(v[n - 1], v[0]);
    return (c & 1) != 0;
}

// Segments count with their start but without their end, so that a meeting at a vertex of a
// polyline belongs to the segment starting there. Zero-length and parallel segments do not
// intersect, except that two segments with the same start point do. `out` may be written even when
// the result is false, so use it only after true.
bool SegmentsIntersect(GeoPoint p0, GeoPoint p1, GeoPoint q0, GeoPoint q1, GeoPoint* out) {
    if (p0 == p1 || q0 == q1) return false;
    if (!boxes_overlap(GeoRect(p0, p1), GeoRect(q0, q1))) return false;
    if (out) *out = p0;
    if (p0 == q0) return true;
    if (p0 == q1 || p1 == q0 || p1 == q1) return false;
    vec d1 = sub(p1, p0), d2 = sub(q1, q0);
    double den = cross(d1, d2);
    if (den == 0) return false;
    // t / den is the position of the crossing along the first segment, 0 at p0 and 1 at p1.
    double t = cross(sub(q0, p0), d2);
    double X = p0.x + d1.x * t / den, Y = p0.y + d1.y * t / den;
    if (out) *out = {trunc32(X + 0.5), trunc32(Y + 0.5)};
    // Drops a crossing at either end point. For (0, 0)-(10, 0), the segment (5, -5)-(5, 0) gives
    // false, while its successor (5, 0)-(5, 5) gives true, so the meeting is found once.
    if (cross(d1, sub(q1, p0)) == 0 || cross(d2, sub(p1, q0)) == 0) return false;
    auto in = [](double v, double a, double b) { return std::min(a, b) <= v && v <= std::max(a, b); };
    return in(X, p0.x, p1.x) && in(X, q0.x, q1.x) && in(Y, p0.y, p1.y) && in(Y, q0.y, q1.y);
}

bool PolylineIntersectsRect(const GeoRect& r, const GeoPoint* p, int32_t n) {
    if (r.IsEmpty() || n <= 0) return false;
    if (n == 1) return r.ContainsPoint(p[0]);
    if (!boxes_overlap(PointsBounds(p, n), r)) return false;
    if (n == 2) {
        // With overlapping boxes a vertical segment always meets r. Otherwise the heights of its
        // line at both sides of r decide: for r from 0 to 10 and the segment (-6, 6)-(4, 16) they
        // are 12 and 22, both above r, so there is no hit.
        if (p[0].x == p[1].x) return true;
        double k = (double(p[1].y) - p[0].y) / (double(p[1].x) - p[0].x);
        double ya = std::trunc(p[0].y + k * (double(r.maxX) - p[0].x));
        double yb = std::trunc(p[0].y + k * (double(r.minX) - p[0].x));
        if (std::max(ya, yb) < r.minY || std::min(ya, yb) > r.maxY) return false;
        return true;
    }
    // The halves share point h - 1, so no segment is lost: 5 points split into 0 to 2 and 2 to 4.
    int32_t h = (n + 1) / 2;
    return PolylineIntersectsRect(r, p, h) || PolylineIntersectsRect(r, p + h - 1, n - h + 1);
}

namespace {

// Halves a down to one segment, then b. ba and bb must be the bounds of exactly the points passed,
// since they decide what is dropped.
bool polylines_intersect(const GeoPoint* a, int32_t na, const GeoRect& ba, const GeoPoint* b,
                         int32_t nb, const GeoRect& bb) {
    if (!boxes_overlap(ba, bb)) return false;
    if (na == 2 && nb == 2) {
        // SegmentsIntersect reports a shared end only when both segments start there, so the other
        // combinations are caught here first.
        if (a[0] == b[0] || a[0] == b[1] || a[1] == b[0] || a[1] == b[1]) return true;
        return SegmentsIntersect(a[0], a[1], b[0], b[1], nullptr);
    }
    if (na > 2) {
        int32_t h = (na + 1) / 2;
        return polylines_intersect(a, h, PointsBounds(a, h), b, nb, bb) ||
               polylines_intersect(a + h - 1, na - h + 1, PointsBounds(a + h - 1, na - h + 1), b,
                                   nb, bb);
    }
    int32_t h = (nb + 1) / 2;
    return polylines_intersect(a, na, ba, b, h, PointsBounds(b, h)) ||
           polylines_intersect(a, na, ba, b + h - 1, nb - h + 1,
                               PointsBounds(b + h - 1, nb - h + 1));
}

}  // namespace

bool PolylinesIntersect(const GeoPoint* a, int32_t na, const GeoPoint* b, int32_t nb) {
    // The halving needs at least one segment on each side. With 1 point against 2, the second half
    // of b would again be 2 points and the recursion could go on forever.
    if (na < 2 || nb < 2) return false;
    return polylines_intersect(a, na, PointsBounds(a, na), b, nb, PointsBounds(b, nb));
}

double PointToPolyline(const GeoPoint* p, int32_t n, GeoPoint q, GeoPoint* nearest,
                       GeoPoint* direction, int32_t* segment) {
    if (n <= 0) return -1;
    vec d0 = sub(q, p[0]);
    // Starts from the first point, so a single point works too. If no segment comes strictly
    // nearer, the direction stays (0, 0) and the segment number 1.
    double best = dot(d0, d0);
    GeoPoint best_point = p[0];
    GeoPoint best_dir{0, 0};
    int32_t best_seg = 1;
    for (int32_t i = 0; i + 1 < n; ++i) {
        GeoPoint a = p[i], b = p[i + 1];
        if (a == b) continue;
        vec ab = sub(b, a), qa = sub(q, a);
        double cand;
        GeoPoint cp;
        // The signs of the two dot products tell whether q projects before a, beyond b or between
        // them.
        if (dot(qa, ab) <= 0) {
            cand = dot(qa, qa), cp = a;
        } else if (dot(sub(b, q), ab) <= 0) {
            vec qb = sub(q, b);
            cand = dot(qb, qb), cp = b;
        } else {
            double len2 = dot(ab, ab);
            // s * s / len2 is the squared distance to the line and f the fraction of the way from
            // a to b. For a (0, 0), b (10, 0) and q (3, 4), s is -40, l is 16, f is 0.3 and the
            // nearest point is (3, 0). The max keeps a rounding error from putting a negative
            // value under the root.
            double s = ab.y * qa.x - qa.y * ab.x;
            double l = s * s / len2;
            double f = std::sqrt(std::max(0.0, dot(qa, qa) - l)) / std::sqrt(len2);
            cand = l;
            cp = {trunc32(a.x + std::trunc(ab.x * f)), trunc32(a.y + std::trunc(ab.y * f))};
        }
        if (cand < best) {
            best = cand, best_point = cp, best_seg = i + 1;
            best_dir = {trunc32(ab.x), trunc32(ab.y)};
        }
    }
    if (nearest) *nearest = best_point;
    if (direction) *direction = best_dir;
    if (segment) *segment = best_seg;
    return std::sqrt(best);
}

// Tells whether q lies in the sector at v swept counterclockwise (y up) from a2 to a1, rays
// included. A sector wider than a half turn needs only one of the two side tests, a narrower one
// both. With v (0, 0), a1 (10, 0) and a2 (0, 10), (-5, -5) is in and (5, 5) is out. Swapping a1
// and a2 gives the complementary sector.
bool PointInWedge(GeoPoint v, GeoPoint a1, GeoPoint a2, GeoPoint q) {
    if (q == a1 || q == a2) return true;
    vec u = sub(a1, v), w = sub(a2, v), d = sub(q, v);
    if (cross(u, w) > 0) return cross(d, u) >= 0 || cross(d, w) <= 0;
    return cross(d, u) >= 0 && cross(d, w) <= 0;
}

// Skips repeated points, including the closing one: in A, B, C, A the successor of the last A is
// B. If all points are equal, p[i] itself comes back.
GeoPoint NextDistinct(int32_t i, const GeoPoint* p, int32_t n) {
    for (int32_t k = 1; k < n; ++k) {
        GeoPoint c = p[(i + k) % n];
        if (!(c == p[i])) return c;
    }
    return p[i];
}

GeoPoint PreviousDistinct(int32_t i, const GeoPoint* p, int32_t n) {
    for (int32_t k = 1; k < n; ++k) {
        GeoPoint c = p[((i - k) % n + n) % n];
        if (!(c == p[i])) return c;
    }
    return p[i];
}

namespace {

struct pair_list {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    bool has(int32_t c, int32_t d) const {
        return std::find(pairs.begin(), pairs.end(), std::make_pair(c, d)) != pairs.end();
    }
};

// sa and sb are offsets into the full arrays, so segment numbers stay right through the recursion.
// Because a is split first and the left half goes first, records come out ordered by segment of a,
// then of b.
void crossings(const GeoPoint* a, int32_t sa, int32_t na, const GeoPoint* b, int32_t sb,
               int32_t nb, const pair_list& skip, std::vector<intersection_record>& out) {
    if (na < 2 || nb < 2) return;
    if (!boxes_overlap(PointsBounds(a + sa, na), PointsBounds(b + sb, nb))) return;
    if (na == 2 && nb == 2) {
        // The pair names the start vertices of both segments; a listed common vertex must not be
        // reported.
        if (skip.has(sa, sb)) return;
        GeoPoint x;
        if (SegmentsIntersect(a[sa], a[sa + 1], b[sb], b[sb + 1], &x)) {
            intersection_record r;
            r.point = x;
            r.position = static_cast<int32_t>(out.size());
            r.segment_a = sa + 1, r.segment_b = sb + 1;
            r.distance_a = ManhattanDistance(x, a[sa]);
            r.distance_b = ManhattanDistance(x, b[sb]);
            out.push_back(r);
        }
        return;
    }
    if (na > 2) {
        int32_t h = (na + 1) / 2;
        crossings(a, sa, h, b, sb, nb, skip, out);
        crossings(a, sa + h - 1, na - h + 1, b, sb, nb, skip, out);
        return;
    }
    int32_t h = (nb + 1) / 2;
    crossings(a, sa, na, b, sb, h, skip, out);
    crossings(a, sa, na, b, sb + h - 1, nb - h + 1, skip, out);
}

int32_t index_of(GeoPoint v, const GeoPoint* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (p[i] == v) return i;
    return -1;
}

}  // namespace

std::vector<intersection_record> BoundaryIntersections(const GeoPoint* a, int32_t na,
                                                       const GeoPoint* b, int32_t nb) {
    pair_list crossing;
    for (int32_t i = 0; i < na; ++i) {
        for (int32_t j = 0; j < nb; ++j) {
            if (!(a[i] == b[j])) continue;
            GeoPoint v = a[i];
            GeoPoint an = NextDistinct(i, a, na), ap = PreviousDistinct(i, a, na);
            GeoPoint bn = NextDistinct(j, b, nb), bp = PreviousDistinct(j, b, nb);
            bool w1 = PointInWedge(v, an, ap, bp), w2 = PointInWedge(v, an, ap, bn);
            bool w3 = PointInWedge(v, ap, an, bp), w4 = PointInWedge(v, ap, an, bn);
            // True when both neighbours of b lie on the same side of a, so that b does not pass
            // through here; such a vertex is left out of the result. For a corner at (0, 0) with
            // neighbours (10, 0) and (0, 10), a corner of b with neighbours (-10, 0) and (0, -10)
            // is left out.
            bool is = w1 ? (w2 && w3 == w4) : (!w2 && w3 && w4);
            // A neighbour on a ray of a counts in both sectors, so the plain test cannot decide
            // these cases. When both neighbours of b lie on rays and exactly one coincides with a
            // neighbour of a, the vertex stays reported.
            if (w1 && w2) {
                if (!w3 && w4 && bn == ap) is = true;
                if (w3 && !w4 && bp == an) is = true;
                if (w3 && w4) {
                    int equal = (bp == an || bp == ap) + (bn == an || bn == ap);
                    if (equal == 1) is = false;
                }
            }
            if (is) crossing.pairs.emplace_back(i, j);
        }
    }
    std::vector<intersection_record> out;
    // Only edges between consecutive points are searched, so a ring must repeat its first point at
    // the end for its closing edge to take part.
    crossings(a, 0, na, b, 0, nb, crossing, out);
    return out;
}

// The first inner point must lie in the outer ring, and each reported meeting must be a vertex of
// both rings with both inner neighbours in the outer ring's sector. That sector is the inside only
// for an outer ring running clockwise with y up.
bool RingContainsRing(const GeoPoint* inner, int32_t ni, const GeoPoint* outer, int32_t no) {
    if (ni <= 0 || !PointInRing(inner[0], outer, no)) return false;
    for (const intersection_record& r : BoundaryIntersections(inner, ni, outer, no)) {
        int32_t j = index_of(r.point, inner, ni), k = index_of(r.point, outer, no);
        if (j < 0 || k < 0) return false;
        GeoPoint on = NextDistinct(k, outer, no), op = PreviousDistinct(k, outer, no);
        if (!PointInWedge(r.point, on, op, NextDistinct(j, inner, ni)) ||
            !PointInWedge(r.point, on, op, PreviousDistinct(j, inner, ni)))
            return false;
    }
    return true;
}

// Each reported meeting must be a vertex of both rings, and a must not have both neighbours in b's
// sector there; no meeting means no touch. Two clockwise squares sharing the side at x 10 touch:
// at (10, 0) the left square's neighbour (0, 0) is outside the right square's sector.
bool RingsTouch(const GeoPoint* a, int32_t na, const GeoPoint* b, int32_t nb) {
    if (na <= 0) return false;
    std::vector<intersection_record> recs = BoundaryIntersections(a, na, b, nb);
    if (recs.empty()) return false;
    for (const intersection_record& r : recs) {
        int32_t i = index_of(r.point, a, na), j = index_of(r.point, b, nb);
        if (i < 0 || j < 0) return false;
        GeoPoint bn = NextDistinct(j, b, nb), bp = PreviousDistinct(j, b, nb);
        if (PointInWedge(r.point, bn, bp, NextDistinct(i, a, na)) &&
            PointInWedge(r.point, bn, bp, PreviousDistinct(i, a, na)))
            return false;
    }
    return true;
}

}  // namespace geo
