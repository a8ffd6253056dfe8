// The geometry family of the map engine, in integer map coordinates:
//   GeoSet (type 0)     the base, with an attribute blob
//   GeoRect (type 1)    a bounding box; empty when every bound is INT32_MAX
//   GeoComplex (type 2) one part: point set, polyline, polygon ring, text part
//   GeoObject (type 3)  a map object of parts, with its oid and layer id
// Values are copied deeply; each owns its blob and points when its flags say so.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/geo_point.h"
#include "geometry/geo_transformation.h"

// Distance modes of Distance and DistanceToPoint.
enum GeoDistanceMode {
    GEO_DISTANCE_VERTICES = 0,   // to vertices only
    GEO_DISTANCE_OUTLINE = 1,    // to segments and sides
    GEO_DISTANCE_AREA = 2,       // 0 inside a ring or rectangle, else the outline
    GEO_DISTANCE_DIRECTION = 3,  // like 1; the out point is the nearest edge's direction
};

class GeoSet {
public:
    GeoSet() = default;
    GeoSet(const GeoSet& other);
    GeoSet& operator=(const GeoSet& other);
    virtual ~GeoSet();

    virtual int GetType() const { return 0; }
    virtual bool IsEmpty() const { return true; }
    virtual void Clear() {}
    virtual double Length() const { return 0; }
    virtual double Area() const { return 0; }
    virtual double Perimeter() const { return 0; }

    virtual bool Equals(const GeoSet& other) const { return false; }
    virtual bool Intersects(const GeoSet& other) const { return false; }
    virtual bool Contains(const GeoSet& other) const { return false; }
    virtual bool Within(const GeoSet& other) const { return other.Contains(*this); }
    virtual bool Touches(const GeoSet& other) const { return false; }
    virtual bool IsWithinDistance(const GeoSet& other, double limit) const { return false; }
    virtual bool IsPointWithinDistance(GeoPoint p, double limit) const { return false; }
    virtual bool ContainsPoint(GeoPoint p) const { return false; }
    virtual double Distance(const GeoSet& other, int mode) const { return -1; }
    virtual double DistanceToPoint(GeoPoint p, int mode, GeoPoint* out = nullptr) const {
        return -1;
    }

    virtual void Transform(const GeoTransformation& m, bool inverse) {}

    // Serialised form: u16 blob size L, L bytes.  The form's counts are 16
    // bits wide (blobs up to 65,535 bytes, parts and points up to 32,767):
    // Serialize writes nothing and returns null for a value that does not
    // fit, and otherwise returns the end of what it wrote (SerializedSize
    // bytes).
    static constexpr int32_t kMaxBlobSize = 65535;
    static constexpr int32_t kMaxCount = 32767;
    virtual bool Serializable() const { return blob_size_ <= kMaxBlobSize; }
    virtual std::size_t SerializedSize() const { return std::size_t(blob_size_) + 2; }
    virtual uint8_t* Serialize(uint8_t* buffer) const;
    // Reads the form from `length` bytes; returns the end of what it read, or
    // null (the value left empty) when the form runs past the bytes or holds
    // a negative count.  Without the copy flag the blob (and a part's points)
    // refer to the buffer in place (not owned).
    virtual const uint8_t* Deserialize(const uint8_t* buffer, std::size_t length, bool copy);

    // Replaces the blob: copied, or adopted (a buffer from new[]); owned afterwards.
    void SetData(const uint8_t* bytes, int32_t size, bool copy);
    // With the copy flag *bytes receives a new[] copy (null when empty).
    void GetData(uint8_t** bytes, int32_t* size, bool copy) const;
    const uint8_t* Data() const { return blob_; }
    int32_t DataSize() const { return blob_size_; }

protected:
    void FreeBlob();
    void CopyBlob(const GeoSet& other);

    int32_t blob_size_ = 0;
    uint8_t* blob_ = nullptr;
    bool owns_blob_ = false;
};
