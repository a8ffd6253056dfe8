// Clipping of polygons and polylines in map units against the clip
// rectangle of a screen, before they are converted to device points:
//   polygons  four Sutherland-Hodgman stages, in the order x < maxX,
//             y >= minY, x >= minX, y < maxY; each stage closes its output;
//   polylines Cohen-Sutherland per segment, out codes 1 (y > maxY),
//             2 (y < minY), 4 (x > maxX), 8 (x < minX); pieces separated by
//             dropped segments follow each other in one output list.
// Crossing points are truncated toward zero.
#pragma once

#include <vector>

#include "geometry/geo_rect.h"

class ScreenClipper {
public:
    explicit ScreenClipper(const GeoRect& clip) : clip_(clip) {}

    const GeoRect& ClipRect() const { return clip_; }
    // The clipped ring (closed input is fed its first point again when open).
    const std::vector<GeoPoint>& ClipPolygon(const GeoPoint* points, int count);
    const std::vector<GeoPoint>& ClipPolyline(const GeoPoint* points, int count);

private:
    GeoRect clip_;
    std::vector<GeoPoint> a_, b_;
};
