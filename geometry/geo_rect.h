// GeoRect: a rectangle of integer map coordinates, minX <= maxX and minY <= maxY.
// The empty rectangle holds INT32_MAX in every bound and meets nothing.
#pragma once

#include <climits>

#include "geometry/geo_set.h"

class GeoRect : public GeoSet {
public:
    static constexpr int32_t kEmpty = INT32_MAX;

    GeoRect() = default;
    GeoRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { SetBounds(x1, y1, x2, y2); }
    GeoRect(GeoPoint a, GeoPoint b) { SetBounds(a.x, a.y, b.x, b.y); }
    GeoRect(const GeoRect& other) = default;
    GeoRect& operator=(const GeoRect& other);

    // Orders the two corners.
    void SetBounds(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void GetBounds(GeoPoint* min_corner, GeoPoint* max_corner) const;
    void SetEmpty() { minX = minY = maxX = maxY = kEmpty; }
    GeoPoint MinCorner() const { return {minX, minY}; }
    GeoPoint MaxCorner() const { return {maxX, maxY}; }

    int GetType() const override { return 1; }
    bool IsEmpty() const override { return minX == maxX && minY == maxY && minX == kEmpty; }
    void Clear() override;
    double Area() const override { return (double(maxX) - minX) * (double(maxY) - minY); }
    double Perimeter() const override {
        return 2 * ((double(maxX) - minX) + (double(maxY) - minY));
    }

    bool Equals(const GeoSet& other) const override;
    bool Intersects(const GeoSet& other) const override;
    bool Contains(const GeoSet& other) const override;
    bool Within(const GeoSet& other) const override { return other.Contains(*this); }
    bool Touches(const GeoSet& other) const override { return false; }
    bool IsWithinDistance(const GeoSet& other, double limit) const override;
    bool IsPointWithinDistance(GeoPoint p, double limit) const override;
    bool ContainsPoint(GeoPoint p) const override;
    double Distance(const GeoSet& other, int mode) const override;
    double DistanceToPoint(GeoPoint p, int mode, GeoPoint* out = nullptr) const override;

    void Transform(const GeoTransformation& m, bool inverse) override;

    // The GeoSet fields, then i32 minX, minY, maxX, maxY.
    std::size_t SerializedSize() const override { return GeoSet::SerializedSize() + 16; }
    uint8_t* Serialize(uint8_t* buffer) const override;
    const uint8_t* Deserialize(const uint8_t* buffer, std::size_t length, bool copy) override;

    // The closed overlap of two non-empty bounding boxes.
    bool BoundsOverlap(const GeoRect& o) const {
        return !GeoRect::IsEmpty() && !o.GeoRect::IsEmpty() && maxX >= o.minX && maxY >= o.minY &&
               o.maxX >= minX && o.maxY >= minY;
    }

    int32_t minX = kEmpty;
    int32_t minY = kEmpty;
    int32_t maxX = kEmpty;
    int32_t maxY = kEmpty;
};

// The smallest rectangle holding both; an empty one yields a copy of the other.
GeoRect GeoRectUnion(const GeoRect& a, const GeoRect& b);
// The overlap when a meets b, else the empty rectangle.
GeoRect GeoRectIntersection(const GeoRect& a, const GeoRect& b);

// A coordinate computed in 64 bits, clamped to the 32-bit range.
int32_t GeoClamp(int64_t v);
// The rectangle from p - (dx, dy) to p + (dx, dy), computed in 64 bits and
// clamped to the coordinate range (near the limits it is cut, never wrapped).
GeoRect GeoRectAround(GeoPoint p, int64_t dx, int64_t dy);
// The half side of the square a hit test of `tolerance` map units tests:
// trunc(|tolerance| + 1), at most INT32_MAX (and 1 for a tolerance that is
// not a number).
int32_t GeoHitTolerance(double tolerance);

// Little-endian helpers of the serialised forms.
namespace geo_bytes {
inline uint8_t* put32(uint8_t* p, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u), p[1] = uint8_t(u >> 8), p[2] = uint8_t(u >> 16), p[3] = uint8_t(u >> 24);
    return p + 4;
}
inline uint8_t* put16(uint8_t* p, int32_t v) {
    uint16_t u = static_cast<uint16_t>(v);
    p[0] = uint8_t(u), p[1] = uint8_t(u >> 8);
    return p + 2;
}
inline int32_t get32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}
inline int16_t get16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | p[1] << 8);
}
}  // namespace geo_bytes
