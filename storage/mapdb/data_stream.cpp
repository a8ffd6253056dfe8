/*
 * Implements positioned reading over a file view, over bytes in memory and over a window onto
 * another stream. File and memory streams keep their own position and advance it by the bytes
 * really read. A window keeps none: it translates offsets into parent positions and moves the
 * parent, so windows onto one parent share a single position. A read that fails or finds nothing
 * left returns 0, while a file that cannot be opened throws.
 */
#include "storage/mapdb/data_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "storage/mapdb/vl_exception.h"

namespace {

// Positions are 32-bit; a seek is clamped into 0 ... UINT32_MAX.
uint32_t clamp_position(int64_t p) {
    // A relative seek of -5 from position 3 gives -2, which becomes 0 instead of wrapping to a
    // huge unsigned position.
    if (p < 0) return 0;
    if (p > int64_t(UINT32_MAX)) return UINT32_MAX;
    return static_cast<uint32_t>(p);
}

}  // namespace

uint32_t VLFileStream::seek(int64_t offset, int origin) {
    position_ = clamp_position(origin == 0 ? offset : int64_t(position_) + offset);
    return position_;
}

void VLFileStream::close() {
    // The empty view makes valid() false, so later reads return 0.
    file_ = unicore::file_view();
    position_ = 0;
}

VLFileInputStream::VLFileInputStream(const std::u16string& path) {
    path_ = path;
    try {
        file_ = unicore::file_view::open(path);
    } catch (const std::exception&) {
        throw vlcmp::VlException(u"Can not open file: " + path);
    }
}

VLFileInputStream::VLFileInputStream(int handle) {
    // The view owns what it reads; a duplicate keeps the caller's descriptor open.
    int fd = handle >= 0 ? ::dup(handle) : -1;
    if (fd < 0) throw vlcmp::VlException(u"Can not open file: ");
    file_ = unicore::file_view::from_handle(fd);
}

uint32_t VLFileInputStream::read(void* buffer, uint32_t count) {
    if (!file_.valid()) return 0;
    uint32_t n = 0;
    try {
        n = file_.read_at(position_, buffer, count);
    } catch (const std::exception&) {
        // The position has not moved yet, so the same read can be tried again.
        return 0;
    }
    position_ += n;
    return n;
}

uint32_t VLMemoryInputStream::seek(int64_t offset, int origin) {
    position_ = clamp_position(origin == 0 ? offset : int64_t(position_) + offset);
    return position_;
}

uint32_t VLMemoryInputStream::read(void* buffer, uint32_t count) {
    // A seek may leave the position beyond the data; this test keeps the subtraction below from
    // wrapping.
    if (position_ >= data_.size()) return 0;
    uint32_t n = static_cast<uint32_t>(std::min<std::size_t>(count, data_.size() - position_));
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
}

VLLimitedInputStream::VLLimitedInputStream(IDataInputStream* parent, bool owns_parent,
                                           uint32_t start, uint32_t length, bool has_end)
    : parent_(parent), owns_parent_(owns_parent), start_(start), length_(length),
      end_(0), has_end_(has_end) {
    if (has_end_) {
        // The sum needs 64 bits: start 4294967000 plus length 1000 is 4294968000, which is then
        // capped at UINT32_MAX.
        uint64_t e = uint64_t(start) + length;
        end_ = e > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(e);
    }
}

VLLimitedInputStream::~VLLimitedInputStream() {
    close();
    if (owns_parent_) delete parent_;
}

uint32_t VLLimitedInputStream::seek(int64_t offset, int origin) {
    if (!parent_) return 0;
    // With start 100 and length 50, an absolute seek to 60 aims at 160 and is pulled back to 150,
    // the window's end.
    int64_t target = origin == 0 ? int64_t(start_) + offset : int64_t(parent_->tell()) + offset;
    if (target < start_) target = start_;
    if (has_end_ && target > end_) target = end_;
    return parent_->seek(target, 0);
}

uint32_t VLLimitedInputStream::tell() {
    if (!parent_) return 0;
    uint32_t p = parent_->tell();
    return p >= start_ ? p - start_ : 0;
}

uint32_t VLLimitedInputStream::remaining() {
    if (!has_end_) return UINT32_MAX;
    uint32_t p = parent_ ? parent_->tell() : end_;
    return p >= end_ ? 0 : end_ - p;
}

void VLLimitedInputStream::close() {
    start_ = 0;
    length_ = 0;
    if (owns_parent_ && parent_) parent_->close();
}

uint32_t VLLimitedInputStream::read(void* buffer, uint32_t count) {
    if (!parent_) return 0;
    if (has_end_) {
        uint32_t p = parent_->tell();
        if (p >= end_) return 0;
        // With the end at 150 and the parent at 140, a request for 64 bytes is cut to 10.
        count = std::min(count, end_ - p);
    }
    return parent_->read(buffer, count);
}
