// Relations and distances of rectangles.  A rectangle answers other
// rectangles itself and hands every other geometry to that geometry's rule.
#include <cmath>

#include "geometry/geo_rect.h"

namespace {
// Unchecked cast, valid only once GetType() has returned 1.
const GeoRect& as_rect(const GeoSet& o) { return static_cast<const GeoRect&>(o); }
}  // namespace

// Contains is false for empty operands, so two empty rectangles are not equal.
bool GeoRect::Equals(const GeoSet& other) const {
    return Contains(other) && other.Contains(*this);
}

// The borders belong to the rectangle.
bool GeoRect::ContainsPoint(GeoPoint p) const {
    return minX <= p.x && p.x <= maxX && minY <= p.y && p.y <= maxY;
}

bool GeoRect::Intersects(const GeoSet& other) const {
    if (other.IsEmpty()) return false;
    // The other geometry must settle a type 1 argument itself; handing it back would recurse
    // without end.
    if (other.GetType() != 1) return other.Intersects(*this);
    const GeoRect& o = as_rect(other);
    if (IsEmpty()) return false;
    return maxX >= o.minX && maxY >= o.minY && o.maxX >= minX && o.maxY >= minY;
}

bool GeoRect::Contains(const GeoSet& other) const {
    if (IsEmpty() || other.IsEmpty()) return false;
    if (other.GetType() != 1) return other.Within(*this);
    const GeoRect& o = as_rect(other);
    // Both shapes are upright, so two opposite corners inside imply the whole rectangle is inside.
    return ContainsPoint(o.MinCorner()) && ContainsPoint(o.MaxCorner());
}

bool GeoRect::IsWithinDistance(const GeoSet& other, double limit) const {
    double d = Distance(other, GEO_DISTANCE_AREA);
    // -1 means there is no distance and would otherwise pass as smaller than a positive limit.
    return d != -1 && d < limit;
}

bool GeoRect::IsPointWithinDistance(GeoPoint p, double limit) const {
    return DistanceToPoint(p, GEO_DISTANCE_AREA) < limit;
}

double GeoRect::Distance(const GeoSet& other, int mode) const {
    if (other.IsEmpty()) return -1;
    if (other.GetType() != 1) return other.Distance(*this, mode);
    const GeoRect& o = as_rect(other);
    // Mode 0 measures corner to corner: each corner of o is compared with the nearest corner of
    // this rectangle.
    if (mode == 0) {
        GeoPoint c[4] = {{o.minX, o.minY}, {o.maxX, o.maxY}, {o.minX, o.maxY}, {o.maxX, o.minY}};
        double best = -1;
        for (GeoPoint p : c) {
            double d = DistanceToPoint(p, 0);
            if (best < 0 || d < best) best = d;
        }
        return best;
    }
    if (mode > 2) return 0;
    // For a contained rectangle mode 1 gives the smallest gap between matching sides. With bounds
    // 0 to 10 on both axes and o at x 2 to 5, y 3 to 6, the gaps are 2, 5, 4 and 3, so the result
    // is 2.
    if (mode == 1 && Contains(o)) {
        double d = double(o.minX) - minX;
        d = std::min(d, double(maxX) - o.maxX);
        d = std::min(d, double(maxY) - o.maxY);
        d = std::min(d, double(o.minY) - minY);
        return d;
    }
    // An axis on which the ranges overlap adds 0; gaps of 3 and 4 give 5.
    double dx = 0, dy = 0;
    if (o.minX > maxX)
        dx = double(o.minX) - maxX;
    else if (o.maxX < minX)
        dx = double(minX) - o.maxX;
    if (o.minY > maxY)
        dy = double(o.minY) - maxY;
    else if (o.maxY < minY)
        dy = double(minY) - o.maxY;
    return std::sqrt(dx * dx + dy * dy);
}

// Mode 0 measures to the nearest corner. Modes 1 and 3 measure from an inside point to the nearest
// side, while mode 2 gives 0 there. `out` receives the nearest point, or in mode 3 a vector along
// a side; modes above 3 return 0 and leave it untouched.
double GeoRect::DistanceToPoint(GeoPoint p, int mode, GeoPoint* out) const {
    if (mode > 3) return 0;
    auto sq = [](double v) { return v * v; };
    if (mode == 0) {
        GeoPoint c[4] = {{minX, minY}, {maxX, maxY}, {minX, maxY}, {maxX, minY}};
        int best = 0;
        // Squared distances are compared and the root is taken once; on a tie the earlier corner
        // stays.
        double bd = sq(double(c[0].x) - p.x) + sq(double(c[0].y) - p.y);
        for (int i = 1; i < 4; ++i) {
            double d = sq(double(c[i].x) - p.x) + sq(double(c[i].y) - p.y);
            if (d < bd) bd = d, best = i;
        }
        if (out) *out = c[best];
        return std::sqrt(bd);
    }
    if ((mode == 1 || mode == 3) && ContainsPoint(p)) {
        // The maxX side is the first candidate, and minX, maxY and minY replace it in turn only
        // when strictly nearer. Distance, point and direction must change together.
        double d = double(maxX) - p.x;
        GeoPoint pt{maxX, p.y};
        GeoPoint dir{0, static_cast<int32_t>(int64_t(maxY) - minY)};
        if (double(maxX) - p.x > double(p.x) - minX) {
            d = double(p.x) - minX, pt = {minX, p.y};
            dir = {0, static_cast<int32_t>(int64_t(minY) - maxY)};
        }
        if (double(maxY) - p.y < d) {
            d = double(maxY) - p.y, pt = {p.x, maxY};
            dir = {static_cast<int32_t>(int64_t(maxX) - minX), 0};
        }
        if (double(p.y) - minY < d) {
            d = double(p.y) - minY, pt = {p.x, minY};
            dir = {static_cast<int32_t>(int64_t(minX) - maxX), 0};
        }
        if (out) *out = mode == 1 ? pt : dir;
        return d;
    }
    // The offsets are signed so that p plus the offset is the nearest point: with maxX 10 and p.x
    // 13, dx is -3 and the point gets x 10.
    double dx = 0, dy = 0;
    if (p.x > maxX)
        dx = double(maxX) - p.x;
    else if (p.x < minX)
        dx = double(minX) - p.x;
    if (p.y > maxY)
        dy = double(maxY) - p.y;
    else if (p.y < minY)
        dy = double(minY) - p.y;
    if (out) {
        if (mode != 3) {
            *out = {static_cast<int32_t>(p.x + dx), static_cast<int32_t>(p.y + dy)};
        } else {
            int32_t w = static_cast<int32_t>(int64_t(maxX) - minX);
            int32_t h = static_cast<int32_t>(int64_t(maxY) - minY);
            // The order of the tests gives a corner region to one of its two sides: left of minX
            // and above maxY yields (w, 0), left of minX and below minY yields (0, h).
            if (p.x < minX && p.y < maxY)
                *out = {0, h};
            else if (p.x < maxX && p.y > maxY)
                *out = {w, 0};
            else if (p.x > maxX && p.y > minY)
                *out = {0, -h};
            else if (p.x > minX && p.y < minY)
                *out = {-w, 0};
            else
                *out = {0, 0};
        }
    }
    return std::sqrt(dx * dx + dy * dy);
}
