/*
 * Computes distances, sums, products and angles of integer points. Floating-point results convert
 * the coordinates to double before subtracting or multiplying, so they cannot overflow; integer
 * sums and differences are formed in 64 bits and then cut to 32 by one shared helper.
 */
#include "geometry/geo_point.h"

#include <cmath>

namespace {
// Keeps the low 32 bits: 2147483647 + 1 becomes -2147483648.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
}  // namespace

double GeoPointDistance(GeoPoint p, GeoPoint q) {
    double dx = double(p.x) - q.x, dy = double(p.y) - q.y;
    return std::sqrt(dx * dx + dy * dy);
}

double ManhattanDistance(GeoPoint p, GeoPoint q) {
    return std::fabs(double(p.x) - q.x) + std::fabs(double(p.y) - q.y);
}

GeoPoint GeoPointOffset(GeoPoint p, GeoPoint q) {
    return {wrap(int64_t(p.x) + q.x), wrap(int64_t(p.y) + q.y)};
}

GeoPoint GeoPointDiff(GeoPoint p, GeoPoint q) {
    return {wrap(int64_t(p.x) - q.x), wrap(int64_t(p.y) - q.y)};
}

GeoPoint PointScale(GeoPoint p, double s) {
    return {static_cast<int32_t>(p.x * s), static_cast<int32_t>(p.y * s)};
}

GeoPoint PointPerpendicular(GeoPoint p) { return {p.y, wrap(-int64_t(p.x))}; }

double Dot(GeoPoint u, GeoPoint v) { return double(u.x) * v.x + double(u.y) * v.y; }

double Cross(GeoPoint u, GeoPoint v) { return double(u.x) * v.y - double(u.y) * v.x; }

double VectorLength(GeoPoint v) { return std::sqrt(Dot(v, v)); }

// acos covers only 0 to pi, so the sign of the cross product picks the half turn: from (1, 0) to
// (0, 1) it is positive and the result is 3 pi / 2.
double GeoVectorAngle(GeoPoint u, GeoPoint v) {
    double c = Dot(u, v);
    // A zero product skips the division, which would be 0 / 0 for a zero-length vector.
    if (c != 0) c /= VectorLength(u) * VectorLength(v);
    // Rounding can push the quotient just past 1 or -1, where acos gives no number.
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    double a = std::acos(c);
    if (Cross(u, v) > 0) return 2 * M_PI - a;
    return a;
}
