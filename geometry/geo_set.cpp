/*
 * Holds the attribute blob behind every geometry value and reads and writes its length-prefixed
 * byte form. The pointer, size and owner flag change together, because FreeBlob goes by the flag
 * alone when it decides whether to delete. An in-place Deserialize leaves the flag false, so the
 * source buffer must outlive the value.
 */
#include "geometry/geo_set.h"

#include <cstring>

GeoSet::GeoSet(const GeoSet& other) {
    CopyBlob(other);
}

GeoSet& GeoSet::operator=(const GeoSet& other) {
    if (this != &other) CopyBlob(other);
    return *this;
}

GeoSet::~GeoSet() {
    FreeBlob();
}

void GeoSet::FreeBlob() {
    if (owns_blob_) delete[] blob_;
    blob_ = nullptr;
    blob_size_ = 0;
    owns_blob_ = false;
}

void GeoSet::CopyBlob(const GeoSet& other) {
    SetData(other.blob_, other.blob_size_, true);
}

void GeoSet::SetData(const uint8_t* bytes, int32_t size, bool copy) {
    // Adopting the buffer already held would free it below and then keep the dead pointer.
    if (bytes == blob_ && !copy) return;
    uint8_t* next = nullptr;
    if (size < 0) size = 0;
    if (copy) {
        if (size > 0 && bytes) {
            next = new uint8_t[size];
            std::memcpy(next, bytes, size);
        } else {
            size = 0;
        }
    } else {
        next = const_cast<uint8_t*>(bytes);
        if (!next) size = 0;
    }
    // Freed only after the copy is made, so bytes may point into the current blob.
    FreeBlob();
    blob_ = next;
    blob_size_ = size;
    owns_blob_ = true;
}

void GeoSet::GetData(uint8_t** bytes, int32_t* size, bool copy) const {
    if (size) *size = blob_size_;
    if (!bytes) return;
    if (!copy) {
        *bytes = blob_;
    } else if (blob_size_ > 0) {
        *bytes = new uint8_t[blob_size_];
        std::memcpy(*bytes, blob_, blob_size_);
    } else {
        *bytes = nullptr;
    }
}

uint8_t* GeoSet::Serialize(uint8_t* p) const {
    if (!Serializable()) return nullptr;
    uint16_t n = static_cast<uint16_t>(blob_size_);
    p[0] = uint8_t(n), p[1] = uint8_t(n >> 8);
    p += 2;
    if (blob_size_ > 0) std::memcpy(p, blob_, blob_size_);
    return p + blob_size_;
}

const uint8_t* GeoSet::Deserialize(const uint8_t* p, std::size_t length, bool copy) {
    // The length < 2 test comes first: it guards the two prefix bytes and keeps length - 2 from
    // wrapping.
    if (!p || length < 2 || length - 2 < std::size_t(p[0] | (p[1] << 8))) {
        FreeBlob();
        return nullptr;
    }
    int32_t n = p[0] | (p[1] << 8);
    p += 2;
    if (n == 0) {
        FreeBlob();
    } else if (copy) {
        SetData(p, n, true);
    } else {
        FreeBlob();
        blob_ = const_cast<uint8_t*>(p);
        blob_size_ = n;
        owns_blob_ = false;
    }
    return p + n;
}
