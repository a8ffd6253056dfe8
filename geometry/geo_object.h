// GeoObject: a map object made of parts (GeoComplex), which it owns, with the
// object id of its record and the id of its map layer.  Its bounds are the
// union of its parts' bounds.  Relations and distances use only parts of
// kind 0 to 2.
#pragma once

#include <vector>

#include "geometry/geo_complex.h"

class GeoObject : public GeoRect {
public:
    GeoObject() = default;
    GeoObject(const GeoObject& other) : GeoRect() { CopyFrom(other); }
    GeoObject& operator=(const GeoObject& other) {
        CopyFrom(other);
        return *this;
    }
    ~GeoObject() override;

    // Adds a part (adopted, or copied with the copy flag); -1 for an empty part,
    // which is then neither adopted nor copied.
    int AddPart(GeoComplex* part, bool copy);
    // Swaps the last part into the removed slot; with the delete flag the part is destroyed.
    void RemovePart(int index, bool destroy);
    void CopyFrom(const GeoObject& other);

    int32_t PartCount() const { return static_cast<int32_t>(parts_.size()); }
    GeoComplex* Part(int i) const { return parts_[i]; }

    int32_t oid = 0;
    int32_t layer_id = 0;

    int GetType() const override { return 3; }
    bool IsEmpty() const override { return parts_.empty(); }
    void Clear() override;
    double Length() const override;
    double Area() const override;
    double Perimeter() const override;

    bool Equals(const GeoSet& other) const override {
        return Contains(other) && other.Contains(*this);
    }
    bool Intersects(const GeoSet& other) const override;
    bool Contains(const GeoSet& other) const override;
    bool Within(const GeoSet& other) const override;
    bool Touches(const GeoSet& other) const override;
    bool IsWithinDistance(const GeoSet& other, double limit) const override {
        return Distance(other, GEO_DISTANCE_AREA) < limit;
    }
    bool IsPointWithinDistance(GeoPoint p, double limit) const override {
        return DistanceToPoint(p, GEO_DISTANCE_AREA) < limit;
    }
    bool ContainsPoint(GeoPoint p) const override;
    double Distance(const GeoSet& other, int mode) const override;
    double DistanceToPoint(GeoPoint p, int mode, GeoPoint* out = nullptr) const override;

    // 0 for no hit, i + 1 when part i was hit, -(i + 1) when that part is a hole.
    int HitTest(GeoPoint p, int32_t tolerance, bool outline, bool first_hit) const;

    void Transform(const GeoTransformation& m, bool inverse) override;

    // The GeoSet fields (no bounds), i16 part count k, k parts.
    bool Serializable() const override;
    std::size_t SerializedSize() const override;
    uint8_t* Serialize(uint8_t* buffer) const override;
    const uint8_t* Deserialize(const uint8_t* buffer, std::size_t length, bool copy) override;
    // The same, followed by the i32 layer id.
    virtual std::size_t SerializedSizeWithLayer() const { return SerializedSize() + 4; }
    virtual uint8_t* SerializeWithLayer(uint8_t* buffer) const;
    virtual const uint8_t* DeserializeWithLayer(const uint8_t* buffer, std::size_t length,
                                                bool copy);

private:
    void UpdateBounds();

    std::vector<GeoComplex*> parts_;
};

// The representative point of an object ((0, 0) when empty).
void GeoObjectCenterPoint(const GeoObject& object, GeoPoint* out);
