#include "storage/file_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>
#include <cerrno>
#ifdef NORV_HAVE_ISAL
#include <isa-l/crc.h>
#endif

#include "util/utf8.h"

namespace unicore {

void throw_read_beyond_eof() {
    throw std::runtime_error("read beyond EOF");
}
void throw_invalid_wide_string() {
    throw std::runtime_error("invalid wide string format");
}

namespace Private {

template <class Mode>
file_access_win32<Mode>::file_access_win32(int fd) : fd_(fd) {
    if (fd_ < 0) throw std::runtime_error("invalid handle");
}

template <class Mode>
file_access_win32<Mode>::~file_access_win32() {
    ::close(fd_);
}

template <class Mode>
uint32_t file_access_win32<Mode>::read_at(uint64_t offset, void* dst, uint32_t count) const {
    uint32_t done = 0;
    auto* out = static_cast<char*>(dst);
    while (done < count) {
        ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EINVAL) throw std::runtime_error("can't seek");
            throw std::runtime_error("can't read data");
        }
        if (n == 0) break;  // end of file
        done += static_cast<uint32_t>(n);
    }
    return done;
}

template <class Mode>
uint32_t file_access_win32<Mode>::write_at(uint64_t offset, const void* src, uint32_t count) {
    uint32_t done = 0;
    auto* in = static_cast<const char*>(src);
    while (done < count) {
        ssize_t n = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EINVAL) throw std::runtime_error("can't seek");
            throw std::runtime_error("can't write data");
        }
        done += static_cast<uint32_t>(n);
    }
    return done;
}

template <class Mode>
void file_access_win32<Mode>::resize(uint32_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
        throw std::runtime_error("can't resize file");
}

template <class Mode>
uint32_t file_access_win32<Mode>::size() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(st.st_size));
}

template class file_access_win32<ThreadModeSingle>;

namespace {

// Only regular files are read: a FIFO would block every read until a writer
// came, and a device or a folder has no size to read up to.  Files of 4 GiB
// or more cannot be addressed through the format's 32-bit offsets; refuse
// them rather than misread them through truncated sizes.
void check_addressable(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return;  // the reads report it
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error("not a regular file");
    }
    if (static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull) {
        ::close(fd);
        throw std::runtime_error("file is too large (4 GiB or more)");
    }
}

}  // namespace

}  // namespace Private

template <class Mode>
file_read_win32<Mode> file_read_win32<Mode>::open(const std::u16string& path) {
    std::string native = to_utf8(path);
    // Without O_NONBLOCK, opening a FIFO waits for a writer; the flag is
    // cleared again once the file is known to be a regular one.
    int fd = native.empty() ? -1 : ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        Private::check_addressable(fd);
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    auto file = std::make_shared<access>(fd);
    uint32_t size = file->size();
    return file_read_win32(std::move(file), 0, size);
}

template <class Mode>
file_read_win32<Mode> file_read_win32<Mode>::from_handle(int fd) {
    if (fd >= 0) Private::check_addressable(fd);
    auto file = std::make_shared<access>(fd);
    uint32_t size = file->size();
    return file_read_win32(std::move(file), 0, size);
}

template <class Mode>
file_read_win32<Mode> file_read_win32<Mode>::sub_view(uint32_t offset, uint32_t length) const {
    uint64_t s = offset_, p = length_, o = offset, l = length;
    // The start must not wrap, must lie strictly inside the parent, and the
    // window must end within it.
    if (s + o > 0xFFFFFFFFull || !(s + o < s + p) || s + o + l > s + p)
        throw std::runtime_error("invalid file view bounds");
    return file_read_win32(file_, static_cast<uint32_t>(s + o), length);
}

template <class Mode>
uint32_t file_read_win32<Mode>::read_at(uint32_t offset, void* dst, uint32_t count) const {
    if (offset >= length_) return 0;
    uint32_t n = std::min(count, length_ - offset);
    return file_->read_at(uint64_t(offset_) + offset, dst, n);
}

template <class Mode>
void file_read_win32<Mode>::read_exact_at(uint32_t offset, void* dst, uint32_t count) const {
    if (read_at(offset, dst, count) != count) throw_read_beyond_eof();
}

template <class Mode>
std::pair<uint32_t, uint32_t> file_read_win32<Mode>::read_packed_uint_at(uint32_t offset) const {
    uint8_t first;
    read_exact_at(offset, &first, 1);
    uint32_t pos = offset + 1;
    uint32_t value = decode_packed_uint(first, [&](void* d, uint32_t c) {
        read_exact_at(pos, d, c);
        pos += c;
    });
    return {value, pos};
}

template <class Mode>
std::pair<uint32_t, uint32_t> file_read_win32<Mode>::read_u32_at(uint32_t offset) const {
    uint8_t b[4];
    read_exact_at(offset, b, 4);
    uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return {v, offset + 4};
}

template <class Mode>
std::vector<uint8_t> file_read_win32<Mode>::read_all() const {
    std::vector<uint8_t> out(length_);
    uint32_t n = read_at(0, out.data(), length_);
    out.resize(n);
    return out;
}

template class file_read_win32<ThreadModeSingle>;

template <class Mode>
file_write_win32<Mode> file_write_win32<Mode>::open_for_write(const std::u16string& path) {
    std::string native = to_utf8(path);
    int fd = native.empty() ? -1 : ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) Private::check_addressable(fd);
    auto file = std::make_shared<typename base::access>(fd);
    uint32_t size = file->size();
    return file_write_win32(base(std::move(file), 0, size));
}

template <class Mode>
uint32_t file_write_win32<Mode>::write_at(uint32_t absolute_offset, const void* src,
                                          uint32_t count) {
    return this->file_->write_at(absolute_offset, src, count);
}

template <class Mode>
void file_write_win32<Mode>::resize(uint32_t size) {
    this->file_->resize(size);
}

template class file_write_win32<ThreadModeSingle>;

}  // namespace unicore

namespace NorvData {

void crc32::update(const void* data, std::size_t count) {
#ifdef NORV_HAVE_ISAL
    // ISA-L folds with carry-less multiplication: several times faster than
    // zlib, so checking a whole city file costs little more than reading it.
    // Same polynomial and the same chaining convention as zlib's crc32.
    value_ = ::crc32_gzip_refl(value_, static_cast<const unsigned char*>(data), count);
#else
    const auto* p = static_cast<const Bytef*>(data);
    while (count > 0) {
        uInt step = count > 0x40000000u ? 0x40000000u : static_cast<uInt>(count);
        value_ = static_cast<uint32_t>(::crc32(value_, p, step));
        p += step;
        count -= step;
    }
#endif
}

}  // namespace NorvData
