// Points of integer map coordinates and the small vector functions on them.
#pragma once

#include <cstdint>

struct GeoPoint {
    int32_t x = 0;
    int32_t y = 0;
};

inline bool GeoPointEqual(GeoPoint p, GeoPoint q) { return p.x == q.x && p.y == q.y; }
inline bool operator==(GeoPoint p, GeoPoint q) { return GeoPointEqual(p, q); }

// Euclidean distance, in floating point.
double GeoPointDistance(GeoPoint p, GeoPoint q);
// |dx| + |dy| as a double.
double ManhattanDistance(GeoPoint p, GeoPoint q);

// Integer vector arithmetic (32-bit wrap-around, as the coordinates).
GeoPoint GeoPointOffset(GeoPoint p, GeoPoint q);
GeoPoint GeoPointDiff(GeoPoint p, GeoPoint q);
// p * s with each coordinate truncated toward zero.
GeoPoint PointScale(GeoPoint p, double s);
// (y, -x).
GeoPoint PointPerpendicular(GeoPoint p);
// Floating-point products, exact for map coordinates.
double Dot(GeoPoint u, GeoPoint v);
double Cross(GeoPoint u, GeoPoint v);
double VectorLength(GeoPoint v);
// Angle from u to v in 0 ... 2 pi; a zero-length vector gives pi / 2.
double GeoVectorAngle(GeoPoint u, GeoPoint v);
