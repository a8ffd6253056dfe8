/*
 * Holds the points of one part and keeps them in step with its bounds and orientation. Points come
 * in through SetPoints, which closes rings, computes the bounds and settles the direction, or
 * through SetRaw and Deserialize, which take the given bounds and orientation as they are. The
 * flag owns_points_ decides who frees the array: FreePoints deletes only owned points, and
 * Transform replaces borrowed ones by a copy before it writes. Lengths and areas are computed from
 * the points on each call.
 */
#include "geometry/geo_complex.h"

#include <algorithm>
#include <cstring>

using namespace geo_bytes;

namespace {

// Sums the trapezoids between each edge and the x axis, signed by the edge's direction in x. The
// ring (0,0), (0,2), (2,2), (2,0), (0,0) gives 2 * 4 / 2 = 4, and the reverse order gives -4. The
// list must be closed, since no edge from the last point to the first is added. Doubles keep the
// differences from overflowing 32 bits.
double ring_area(const GeoPoint* p, int32_t n) {
    double s = 0;
    for (int32_t i = 0; i + 1 < n; ++i)
        s += (double(p[i + 1].x) - p[i].x) * (double(p[i].y) + p[i + 1].y);
    return s / 2;
}

double polyline_length(const GeoPoint* p, int32_t n) {
    double s = 0;
    for (int32_t i = 0; i + 1 < n; ++i) s += GeoPointDistance(p[i], p[i + 1]);
    return s;
}

}  // namespace

int32_t GeoRingOrientation(const GeoPoint* points, int32_t count) {
    if (count < 3) return 0;
    double a = ring_area(points, count);
    return a > 0 ? 1 : (a < 0 ? -1 : 0);
}

GeoComplex::GeoComplex(int32_t kind, GeoPoint* points, int32_t count, int32_t orientation,
                       bool copy) {
    SetPoints(kind, points, count, orientation, copy);
}

GeoComplex::~GeoComplex() {
    FreePoints();
}

// Leaves the state of a part without points, so a second call deletes nothing.
void GeoComplex::FreePoints() {
    if (owns_points_) delete[] points_;
    points_ = nullptr;
    count_ = 0;
    owns_points_ = true;
}

void GeoComplex::Clear() {
    GeoRect::Clear();
    FreePoints();
}

void GeoComplex::SetPoints(int32_t kind, GeoPoint* points, int32_t count, int32_t orientation,
                           bool copy) {
    // The caller's array may be our own; keep it until the new one is made.
    GeoPoint* old = points_;
    bool owned_old = owns_points_;
    points_ = nullptr;
    count_ = 0;
    owns_points_ = true;
    GeoRect::Clear();
    kind_ = kind;
    if (count < 0) count = 0;
    bool open_ring = kind == 2 && count > 0 && points && !(points[0] == points[count - 1]);
    GeoPoint* given_to_free = nullptr;  // an adopted array replaced by a closed copy
    if (copy) {
        if (count > 0 && points) {
            // The spare slot lets an open ring be closed without a second allocation.
            points_ = new GeoPoint[std::size_t(count) + 1];
            std::copy(points, points + count, points_);
            count_ = count;
            if (open_ring) points_[count_++] = points[0];
        }
    } else if (open_ring) {
        // The adopted array may have no room for one more point, so a closed copy takes its place.
        // The caller has given the array up, so it is deleted below.
        points_ = new GeoPoint[std::size_t(count) + 1];
        std::copy(points, points + count, points_);
        points_[count] = points[0];
        count_ = count + 1;
        given_to_free = points;
    } else {
        points_ = points;
        count_ = points ? count : 0;
    }
    // When the caller passes the part's own array, old is either adopted again or already due for
    // deletion as given_to_free; the two comparisons prevent a dangling pointer and a double
    // delete.
    if (owned_old && old && old != points_ && old != given_to_free) delete[] old;
    delete[] given_to_free;
    UpdateBounds();
    // The sign of Area, which only rings have.
    orientation_ = kind_ == 2 ? GeoRingOrientation(points_, count_) : 0;
    // A ring of area 4 with a requested orientation of -1 is reversed and then has area -4. The
    // bounds do not depend on the order of the points and stay valid.
    if (kind_ == 2 && orientation != 0 && orientation != orientation_ && count_ > 0) {
        Reverse();
        orientation_ = orientation;
    }
}

void GeoComplex::AdoptPointsWithRoom(int32_t kind, GeoPoint* points, int32_t count,
                                     int32_t orientation) {
    // Closing the ring here means SetPoints finds it closed and adopts the array without
    // allocating a copy.
    if (kind == 2 && count > 0 && points && !(points[0] == points[count - 1])) {
        points[count] = points[0];
        ++count;
    }
    SetPoints(kind, points, count, orientation, false);
}

void GeoComplex::SetRaw(int32_t kind, int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y,
                        GeoPoint* points, int32_t count, int32_t orientation) {
    // Clear deletes owned points, so the array passed in must not be the part's own. It also sets
    // owns_points_ to true, which is why the flag is set to false only afterwards.
    Clear();
    kind_ = kind;
    minX = min_x, minY = min_y, maxX = max_x, maxY = max_y;
    points_ = points;
    count_ = count;
    orientation_ = orientation;
    owns_points_ = false;
}

// With copy the caller receives an array to release with delete[]. Without it the pointer refers
// to the part's own storage and is valid only until the points are replaced or freed.
void GeoComplex::GetPoints(int32_t* kind, GeoPoint** points, int32_t* count, int32_t* orientation,
                           bool copy) const {
    if (kind) *kind = kind_;
    if (count) *count = count_;
    if (orientation) *orientation = orientation_;
    if (!points) return;
    if (!copy) {
        *points = points_;
    } else if (count_ > 0) {
        *points = new GeoPoint[count_];
        std::copy(points_, points_ + count_, *points);
    } else {
        *points = nullptr;
    }
}

void GeoComplex::CopyFrom(const GeoComplex& other) {
    if (this == &other) return;
    Clear();
    CopyBlob(other);
    // Bounds and orientation are copied, not recomputed, because SetRaw may have set values that
    // do not follow from the points.
    minX = other.minX, minY = other.minY, maxX = other.maxX, maxY = other.maxY;
    kind_ = other.kind_;
    orientation_ = other.orientation_;
    if (other.count_ > 0) {
        points_ = new GeoPoint[other.count_];
        std::copy(other.points_, other.points_ + other.count_, points_);
        count_ = other.count_;
    }
    owns_points_ = true;
}

void GeoComplex::SetKind(int32_t kind) {
    if (kind == 2 && kind_ != 2 && count_ >= 2 && !(points_[0] == points_[count_ - 1])) {
        GeoPoint* next = new GeoPoint[std::size_t(count_) + 1];
        std::copy(points_, points_ + count_, next);
        next[count_] = points_[0];
        // The new count is taken before FreePoints sets count_ to 0. The bounds need no update,
        // since the added point repeats the first.
        int32_t n = count_ + 1;
        FreePoints();
        points_ = next;
        count_ = n;
        owns_points_ = true;
    }
    kind_ = kind;
}

int32_t GeoComplex::GetHeight() const {
    // A size above 4 guarantees the four bytes that get32 reads after the 'H'.
    if (kind_ != 2 || blob_size_ <= 4 || !blob_ || blob_[0] != 'H') return 0;
    return get32(blob_ + 1);
}

void GeoComplex::UpdateBounds() {
    SetEmpty();
    if (count_ <= 0) return;
    minX = maxX = points_[0].x;
    minY = maxY = points_[0].y;
    for (int32_t i = 1; i < count_; ++i) {
        minX = std::min(minX, points_[i].x), maxX = std::max(maxX, points_[i].x);
        minY = std::min(minY, points_[i].y), maxY = std::max(maxY, points_[i].y);
    }
}

void GeoComplex::Reverse() {
    std::reverse(points_, points_ + count_);
}

double GeoComplex::Length() const {
    if (kind_ == 1 && count_ >= 2) return polyline_length(points_, count_);
    return 0;
}

double GeoComplex::Area() const {
    if (kind_ == 2 && count_ >= 3) return ring_area(points_, count_);
    return 0;
}

double GeoComplex::Perimeter() const {
    if (kind_ == 2 && count_ >= 2) return polyline_length(points_, count_);
    return 0;
}

void GeoComplex::Transform(const GeoTransformation& m, bool inverse) {
    if (IsEmpty()) return;
    if (!owns_points_) {
        // Points that refer to someone else's buffer are copied before they change.
        GeoPoint* own = new GeoPoint[count_];
        std::copy(points_, points_ + count_, own);
        points_ = own;
        owns_points_ = true;
    }
    if (inverse)
        m.InverseTransform(points_, points_, count_);
    else
        m.Transform(points_, points_, count_);
    // A mirroring transformation flips the sign of the area. Reversing the points brings it back,
    // so a hole keeps its orientation of -1.
    if (kind_ == 2 && GeoRingOrientation(points_, count_) != orientation_) Reverse();
    UpdateBounds();
}

uint8_t* GeoComplex::Serialize(uint8_t* p) const {
    if (!Serializable()) return nullptr;
    p = GeoRect::Serialize(p);
    p = put16(p, kind_), p = put16(p, orientation_), p = put16(p, count_);
    for (int32_t i = 0; i < count_; ++i) p = put32(p, points_[i].x), p = put32(p, points_[i].y);
    return p;
}

const uint8_t* GeoComplex::Deserialize(const uint8_t* start, std::size_t length, bool copy) {
    FreePoints();
    const uint8_t* p = GeoRect::Deserialize(start, length, copy);
    std::size_t left = p ? length - std::size_t(p - start) : 0;
    int32_t n = p && left >= 6 ? get16(p + 4) : -1;
    // With fewer than six bytes left n is -1, and testing it first keeps left - 6 from wrapping
    // around. A count of 3 needs 24 bytes after the six of the header.
    if (n < 0 || left - 6 < 8 * std::size_t(n)) {
        Clear();
        return nullptr;
    }
    kind_ = get16(p), orientation_ = get16(p + 2);
    p += 6;
    if (copy || (reinterpret_cast<uintptr_t>(p) % alignof(GeoPoint)) != 0) {
        // An unaligned buffer cannot be used in place; such points are copied.
        if (n > 0) {
            points_ = new GeoPoint[n];
            for (int32_t i = 0; i < n; ++i) points_[i] = {get32(p + 8 * i), get32(p + 8 * i + 4)};
        }
        owns_points_ = true;
    } else {
        // The points now lie in the caller's buffer, which must outlive their use here.
        points_ = reinterpret_cast<GeoPoint*>(const_cast<uint8_t*>(p));
        owns_points_ = false;
    }
    count_ = n;
    return p + 8 * std::size_t(n);
}
