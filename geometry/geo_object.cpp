/*
 * Manages a map object as a list of parts that it owns and deletes, with bounds that enclose them
 * all. Adding a part widens the bounds, while removing or transforming parts recomputes them from
 * the whole list. Measures are sums over the parts, and the stored form is the base data, a 16-bit
 * count and the parts in order, with the layer optionally at the end. A failed read clears the
 * object, so no half-read parts remain.
 */
#include "geometry/geo_object.h"

using namespace geo_bytes;

GeoObject::~GeoObject() {
    Clear();
}

void GeoObject::Clear() {
    for (GeoComplex* p : parts_) delete p;
    parts_.clear();
    parts_.shrink_to_fit();
    GeoRect::Clear();
}

// Without copy the object takes over the part and deletes it later, so it must come from new. On
// -1 nothing was taken and the caller still owns it.
int GeoObject::AddPart(GeoComplex* part, bool copy) {
    if (!part || part->IsEmpty()) return -1;
    GeoComplex* added = part;
    if (copy) {
        added = new GeoComplex();
        added->CopyFrom(*part);
    }
    if (parts_.empty()) {
        minX = added->minX, minY = added->minY, maxX = added->maxX, maxY = added->maxY;
    } else {
        GeoRect u = GeoRectUnion(*this, *added);
        minX = u.minX, minY = u.minY, maxX = u.maxX, maxY = u.maxY;
    }
    parts_.push_back(added);
    return static_cast<int>(parts_.size()) - 1;
}

void GeoObject::RemovePart(int index, bool destroy) {
    if (index < 0 || index >= PartCount()) return;
    GeoComplex* p = parts_[index];
    // The last part fills the gap, so indices change: removing 1 from A, B, C, D leaves A, D, C.
    // Without destroy, the caller must already hold the pointer to the part, which it then owns.
    parts_[index] = parts_.back();
    parts_.pop_back();
    if (destroy) delete p;
    UpdateBounds();
}

void GeoObject::UpdateBounds() {
    SetEmpty();
    for (GeoComplex* p : parts_) {
        GeoRect u = GeoRectUnion(*this, *p);
        minX = u.minX, minY = u.minY, maxX = u.maxX, maxY = u.maxY;
    }
}

void GeoObject::CopyFrom(const GeoObject& other) {
    if (this == &other) return;
    Clear();
    CopyBlob(other);
    minX = other.minX, minY = other.minY, maxX = other.maxX, maxY = other.maxY;
    parts_.reserve(other.parts_.size());
    for (GeoComplex* p : other.parts_) {
        GeoComplex* c = new GeoComplex();
        c->CopyFrom(*p);
        parts_.push_back(c);
    }
    oid = other.oid;
    layer_id = other.layer_id;
}

double GeoObject::Length() const {
    double s = 0;
    for (GeoComplex* p : parts_) s += p->Length();
    return s;
}

double GeoObject::Area() const {
    double s = 0;
    // Holes have negative areas and so reduce the sum: a ring of 100 with a hole of -4 gives 96.
    for (GeoComplex* p : parts_) s += p->Area();
    return s;
}

double GeoObject::Perimeter() const {
    double s = 0;
    for (GeoComplex* p : parts_) s += p->Perimeter();
    return s;
}

void GeoObject::Transform(const GeoTransformation& m, bool inverse) {
    if (IsEmpty()) return;
    for (GeoComplex* p : parts_) p->Transform(m, inverse);
    UpdateBounds();
}

std::size_t GeoObject::SerializedSize() const {
    std::size_t n = GeoSet::SerializedSize() + 2;
    for (GeoComplex* p : parts_) n += p->SerializedSize();
    return n;
}

bool GeoObject::Serializable() const {
    if (!GeoSet::Serializable() || PartCount() > kMaxCount) return false;
    for (const GeoComplex* part : parts_)
        if (!part->Serializable()) return false;
    return true;
}

uint8_t* GeoObject::Serialize(uint8_t* p) const {
    // All parts are checked before the first byte is written, so a refusal leaves the buffer
    // untouched.
    if (!Serializable()) return nullptr;
    p = GeoSet::Serialize(p);
    p = put16(p, PartCount());
    for (GeoComplex* part : parts_) p = part->Serialize(p);
    return p;
}

const uint8_t* GeoObject::Deserialize(const uint8_t* start, std::size_t length, bool copy) {
    const uint8_t* end = start ? start + length : nullptr;
    const uint8_t* p = GeoSet::Deserialize(start, length, copy);
    int32_t k = p && end - p >= 2 ? get16(p) : -1;
    // Each part takes at least 24 bytes: a count beyond the bytes is refused
    // before any part is made.
    if (k < 0 || std::size_t(end - p - 2) / 24 < std::size_t(k)) {
        Clear();
        return nullptr;
    }
    p += 2;
    while (PartCount() < k) parts_.push_back(new GeoComplex());
    // Existing parts are reused, and their number is fitted to the count before they are read.
    while (PartCount() > k) {
        delete parts_.back();
        parts_.pop_back();
    }
    for (GeoComplex* part : parts_) {
        // Each part gets all the remaining bytes and returns where it stopped, which is where the
        // next one starts.
        p = part->Deserialize(p, std::size_t(end - p), copy);
        if (!p) {
            Clear();
            return nullptr;
        }
    }
    UpdateBounds();
    // An object without parts gets zero bounds instead of the empty rectangle that UpdateBounds
    // leaves.
    if (parts_.empty()) minX = minY = maxX = maxY = 0;
    return p;
}

// The buffer needs four bytes more than SerializedSize, for the layer.
uint8_t* GeoObject::SerializeWithLayer(uint8_t* p) const {
    p = Serialize(p);
    return p ? put32(p, layer_id) : nullptr;
}

const uint8_t* GeoObject::DeserializeWithLayer(const uint8_t* start, std::size_t length,
                                               bool copy) {
    const uint8_t* p = Deserialize(start, length, copy);
    if (!p || length - std::size_t(p - start) < 4) {
        Clear();
        return nullptr;
    }
    layer_id = get32(p);
    return p + 4;
}
