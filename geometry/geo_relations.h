// The computational functions shared by the relations and distances of the
// geometry family: point in ring, segment and polyline crossings, nearest
// points, and the vertex-wedge tests of the ring-ring relations.  Point lists
// are read in place; polyline tests halve the lists recursively with
// bounding-box pruning.
#pragma once

#include <vector>

#include "geometry/geo_rect.h"

namespace geo {

// Inside, on a vertex or on a counted edge (even-odd crossings).
bool PointInRing(GeoPoint p, const GeoPoint* ring, int32_t n);
// Each segment includes its start and excludes its end; out receives the crossing.
bool SegmentsIntersect(GeoPoint p0, GeoPoint p1, GeoPoint q0, GeoPoint q1, GeoPoint* out);
bool PolylineIntersectsRect(const GeoRect& r, const GeoPoint* p, int32_t n);
bool PolylinesIntersect(const GeoPoint* a, int32_t na, const GeoPoint* b, int32_t nb);
// Distance from q to the polyline, -1 when it has no points.
double PointToPolyline(const GeoPoint* p, int32_t n, GeoPoint q, GeoPoint* nearest,
                       GeoPoint* direction, int32_t* segment);
bool PointInWedge(GeoPoint v, GeoPoint a1, GeoPoint a2, GeoPoint q);
GeoPoint NextDistinct(int32_t i, const GeoPoint* p, int32_t n);
GeoPoint PreviousDistinct(int32_t i, const GeoPoint* p, int32_t n);

// One crossing of two boundaries.
struct intersection_record {
    GeoPoint point;
    int32_t position = 0;
    int32_t segment_a = 0, segment_b = 0;  // 1-based
    double distance_a = 0, distance_b = 0;
};
std::vector<intersection_record> BoundaryIntersections(const GeoPoint* a, int32_t na,
                                                       const GeoPoint* b, int32_t nb);
bool RingContainsRing(const GeoPoint* inner, int32_t ni, const GeoPoint* outer, int32_t no);
bool RingsTouch(const GeoPoint* a, int32_t na, const GeoPoint* b, int32_t nb);

// Bounding box of a point list (empty for none).
GeoRect PointsBounds(const GeoPoint* p, int32_t n);

}  // namespace geo
