// GeoComplex: one part of a map object.  Kind 0 point set, 1 polyline,
// 2 polygon ring (stored closed: last point equals the first), 3 and above
// parts carried with attribute bytes (3 is a text part).  Its bounds are the
// bounding box of its points; the orientation of a ring is the sign of its
// signed area, -1 marking a hole.
#pragma once

#include "geometry/geo_rect.h"

class GeoComplex : public GeoRect {
public:
    GeoComplex() = default;
    GeoComplex(int32_t kind, GeoPoint* points, int32_t count, int32_t orientation, bool copy);
    GeoComplex(const GeoComplex& other) : GeoRect() { CopyFrom(other); }
    GeoComplex& operator=(const GeoComplex& other) {
        CopyFrom(other);
        return *this;
    }
    ~GeoComplex() override;

    // Stores the points (copied, or adopted from new[]); closes an open ring and,
    // for a ring with a requested orientation other than 0, reverses the points
    // when their signed area has the other sign.
    void SetPoints(int32_t kind, GeoPoint* points, int32_t count, int32_t orientation, bool copy);
    // SetPoints without copy for an array from new[] that has room for
    // count + 1 points: an open ring is closed in that spare slot.
    void AdoptPointsWithRoom(int32_t kind, GeoPoint* points, int32_t count, int32_t orientation);
    // Wraps points as given, computing nothing; the points are not owned.
    void SetRaw(int32_t kind, int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y,
                GeoPoint* points, int32_t count, int32_t orientation);
    void GetPoints(int32_t* kind, GeoPoint** points, int32_t* count, int32_t* orientation,
                   bool copy) const;
    void CopyFrom(const GeoComplex& other);
    // Changing to a ring closes an open ring of at least two points.
    void SetKind(int32_t kind);

    int32_t Kind() const { return kind_; }
    int32_t Orientation() const { return orientation_; }
    int32_t Count() const { return count_; }
    const GeoPoint* Points() const { return points_; }
    // The height of a ring whose blob is "H" + i32 (longer than 4 bytes), else 0.
    int32_t GetHeight() const;

    int GetType() const override { return 2; }
    bool IsEmpty() const override { return count_ <= 0; }
    void Clear() override;
    double Length() const override;
    double Area() const override;
    double Perimeter() const override;

    bool Intersects(const GeoSet& other) const override;
    bool Contains(const GeoSet& other) const override;
    bool Within(const GeoSet& other) const override;
    bool Touches(const GeoSet& other) const override;
    bool Equals(const GeoSet& other) const override {
        return Contains(other) && other.Contains(*this);
    }
    bool IsWithinDistance(const GeoSet& other, double limit) const override {
        return Distance(other, GEO_DISTANCE_AREA) < limit;
    }
    bool IsPointWithinDistance(GeoPoint p, double limit) const override {
        return DistanceToPoint(p, GEO_DISTANCE_AREA) < limit;
    }
    bool ContainsPoint(GeoPoint p) const override;
    double Distance(const GeoSet& other, int mode) const override;
    double DistanceToPoint(GeoPoint p, int mode, GeoPoint* out = nullptr) const override;

    void Transform(const GeoTransformation& m, bool inverse) override;

    // The GeoRect fields, then i16 kind, i16 orientation, i16 count n, n pairs of i32.
    bool Serializable() const override { return GeoRect::Serializable() && count_ <= kMaxCount; }
    std::size_t SerializedSize() const override {
        return GeoRect::SerializedSize() + 6 + 8 * std::size_t(count_ > 0 ? count_ : 0);
    }
    uint8_t* Serialize(uint8_t* buffer) const override;
    const uint8_t* Deserialize(const uint8_t* buffer, std::size_t length, bool copy) override;

    // Bounds recomputed from the points (empty without points).
    void UpdateBounds();

private:
    void FreePoints();
    void Reverse();

    int32_t kind_ = 0;
    int32_t orientation_ = 0;
    int32_t count_ = 0;
    GeoPoint* points_ = nullptr;
    bool owns_points_ = true;
};

// The signed area sign of a point list as the orientation: +1, -1 or 0.
int32_t GeoRingOrientation(const GeoPoint* points, int32_t count);
// Where a callout or label of the part goes (unchanged output for an empty part).
void GeoComplexCenterPoint(const GeoComplex& part, GeoPoint* out);
