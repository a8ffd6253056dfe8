/*
 * Implements the state changes, the byte form and the combining of rectangles. Corner pairs go
 * through SetBounds, which restores the min/max order, while union and intersection set the bounds
 * directly from operands already in order. Coordinates that may leave the 32-bit range are
 * computed in 64 bits and clamped.
 */
#include "geometry/geo_rect.h"

#include <algorithm>
#include <cmath>

using namespace geo_bytes;

GeoRect& GeoRect::operator=(const GeoRect& other) {
    if (this != &other) {
        CopyBlob(other);
        minX = other.minX, minY = other.minY, maxX = other.maxX, maxY = other.maxY;
    }
    return *this;
}

void GeoRect::SetBounds(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    minX = std::min(x1, x2), maxX = std::max(x1, x2);
    minY = std::min(y1, y2), maxY = std::max(y1, y2);
}

void GeoRect::GetBounds(GeoPoint* min_corner, GeoPoint* max_corner) const {
    if (min_corner) *min_corner = MinCorner();
    if (max_corner) *max_corner = MaxCorner();
}

void GeoRect::Clear() {
    SetEmpty();
    FreeBlob();
}

void GeoRect::Transform(const GeoTransformation& m, bool inverse) {
    // Source and target are the same array. SetBounds then reorders the result, since a mirroring
    // transformation swaps minimum and maximum.
    GeoPoint c[2] = {MinCorner(), MaxCorner()};
    if (inverse)
        m.InverseTransform(c, c, 2);
    else
        m.Transform(c, c, 2);
    SetBounds(c[0].x, c[0].y, c[1].x, c[1].y);
}

uint8_t* GeoRect::Serialize(uint8_t* p) const {
    if (!Serializable()) return nullptr;
    p = GeoSet::Serialize(p);
    p = put32(p, minX), p = put32(p, minY), p = put32(p, maxX);
    return put32(p, maxY);
}

const uint8_t* GeoRect::Deserialize(const uint8_t* p, std::size_t length, bool copy) {
    const uint8_t* q = GeoSet::Deserialize(p, length, copy);
    // The four bounds need 16 bytes after the base fields. On failure the rectangle is cleared, so
    // no partly read state remains.
    if (!q || length - std::size_t(q - p) < 16) {
        Clear();
        return nullptr;
    }
    minX = get32(q), minY = get32(q + 4), maxX = get32(q + 8), maxY = get32(q + 12);
    return q + 16;
}

GeoRect GeoRectUnion(const GeoRect& a, const GeoRect& b) {
    // Emptiness of the bounds themselves: an object being rebuilt has parts
    // but still empty bounds.
    if (a.GeoRect::IsEmpty()) return GeoRect(b);
    if (b.GeoRect::IsEmpty()) return GeoRect(a);
    GeoRect r;
    r.minX = std::min(a.minX, b.minX), r.minY = std::min(a.minY, b.minY);
    r.maxX = std::max(a.maxX, b.maxX), r.maxY = std::max(a.maxY, b.maxY);
    return r;
}

int32_t GeoClamp(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

GeoRect GeoRectAround(GeoPoint p, int64_t dx, int64_t dy) {
    return GeoRect(GeoClamp(p.x - dx), GeoClamp(p.y - dy), GeoClamp(p.x + dx), GeoClamp(p.y + dy));
}

int32_t GeoHitTolerance(double tolerance) {
    // For example, -2.5 gives 3.5 and then 3.
    double t = std::fabs(tolerance) + 1;
    // The negated test also catches a value that is not a number; the inner comparison is then
    // false and yields 1.
    if (!(t < 2147483647.0)) return t >= 2147483647.0 ? INT32_MAX : 1;
    return static_cast<int32_t>(t);
}

GeoRect GeoRectIntersection(const GeoRect& a, const GeoRect& b) {
    GeoRect r;
    // r is still empty here. Rectangles that share only a border do meet: x ranges 0 to 10 and 10
    // to 20 give a result with minX = maxX = 10.
    if (!a.Intersects(b)) return r;
    r.minX = std::max(a.minX, b.minX), r.minY = std::max(a.minY, b.minY);
    r.maxX = std::min(a.maxX, b.maxX), r.maxY = std::min(a.maxY, b.maxY);
    return r;
}
