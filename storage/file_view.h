// File views and packed encodings: the bottom of the storage layer.
//
// A file_read_win32 is a cheap window (offset, length) onto an open file whose
// handle it shares with every other window made from it.  Reads use pread, so
// windows never share a file position.  Offsets and lengths are 32-bit, as in
// the data-file format; files of 4 GiB or more are refused at open.
//
// Sequential readers (view_reader over a window, memory_reader over bytes in
// memory) read the two packed encodings every structure of a city file is
// made of: the packed unsigned integer and the packed wide string.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace unicore {

struct ThreadModeSingle {};

namespace Private {

// The open operating-system file; closed when the last window lets go of it.
template <class Mode>
class file_access_win32 {
public:
    // Takes ownership of fd; a negative fd throws "invalid handle".
    explicit file_access_win32(int fd);
    ~file_access_win32();
    file_access_win32(const file_access_win32&) = delete;
    file_access_win32& operator=(const file_access_win32&) = delete;

    // Reads up to count bytes at an absolute offset; fewer at the end of the file.
    uint32_t read_at(uint64_t offset, void* dst, uint32_t count) const;
    uint32_t write_at(uint64_t offset, const void* src, uint32_t count);
    void resize(uint32_t size);
    uint32_t size() const;
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace Private

template <class Mode = ThreadModeSingle>
class file_read_win32 {
public:
    using access = Private::file_access_win32<Mode>;

    file_read_win32() = default;
    file_read_win32(std::shared_ptr<access> file, uint32_t offset, uint32_t length)
        : file_(std::move(file)), offset_(offset), length_(length) {}
    file_read_win32(const file_read_win32&) = default;
    file_read_win32& operator=(const file_read_win32&) = default;
    virtual ~file_read_win32() = default;

    // Opens a path (UTF-16) for reading; the result covers the whole file.
    static file_read_win32 open(const std::u16string& path);
    // Takes ownership of an already open descriptor.
    static file_read_win32 from_handle(int fd);

    // A window over the same file at an absolute offset, with no bounds test.
    file_read_win32 window(uint32_t offset, uint32_t length) const {
        return file_read_win32(file_, offset, length);
    }
    // The window [start + offset, start + offset + length), which must lie
    // inside this one and start strictly before its end ("invalid file view bounds").
    file_read_win32 sub_view(uint32_t offset, uint32_t length) const;

    // Reads min(count, length - offset) bytes; 0 when offset >= length.
    uint32_t read_at(uint32_t offset, void* dst, uint32_t count) const;
    // Reads exactly count bytes or throws "read beyond EOF".
    void read_exact_at(uint32_t offset, void* dst, uint32_t count) const;
    // Reads a packed unsigned integer at offset; returns (value, offset after it).
    std::pair<uint32_t, uint32_t> read_packed_uint_at(uint32_t offset) const;
    // Reads a little-endian 32-bit integer at offset; returns (value, offset + 4).
    std::pair<uint32_t, uint32_t> read_u32_at(uint32_t offset) const;
    // The whole window as bytes.
    std::vector<uint8_t> read_all() const;

    uint32_t offset() const { return offset_; }
    uint32_t length() const { return length_; }
    bool valid() const { return file_ != nullptr; }
    const std::shared_ptr<access>& file() const { return file_; }
    // Size of the underlying file (low 32 bits).
    uint32_t file_size() const { return file_->size(); }

protected:
    std::shared_ptr<access> file_;
    uint32_t offset_ = 0;
    uint32_t length_ = 0;
};

template <class Mode = ThreadModeSingle>
class file_write_win32 : public file_read_win32<Mode> {
public:
    using base = file_read_win32<Mode>;
    using base::base;
    file_write_win32(const base& b) : base(b) {}  // NOLINT: a view of a file opened for writing

    // Opens (creating when needed) a path for reading and writing.
    static file_write_win32 open_for_write(const std::u16string& path);

    uint32_t write_at(uint32_t absolute_offset, const void* src, uint32_t count);
    void resize(uint32_t size);
};

using file_view = file_read_win32<ThreadModeSingle>;

// Thrown by every read-exactly operation that gets fewer bytes than asked.
[[noreturn]] void throw_read_beyond_eof();

// Sequential reader over a window; it does not own the window.
class view_reader {
public:
    explicit view_reader(const file_view& view, uint32_t position = 0)
        : view_(view), pos_(position) {}

    uint32_t read(void* dst, uint32_t count) {
        uint32_t n = view_.read_at(pos_, dst, count);
        pos_ += n;
        return n;
    }
    void read_exactly(void* dst, uint32_t count) {
        if (read(dst, count) != count) throw_read_beyond_eof();
    }
    uint8_t read_byte() {
        uint8_t b;
        read_exactly(&b, 1);
        return b;
    }
    std::vector<uint8_t> read_all() const { return view_.read_all(); }
    uint32_t position() const { return pos_; }
    void seek(uint32_t position) { pos_ = position; }
    const file_view& view() const { return view_; }

private:
    const file_view& view_;
    uint32_t pos_;
};

// Sequential reader over bytes in memory.
class memory_reader {
public:
    explicit memory_reader(const std::vector<uint8_t>& bytes, uint32_t position = 0)
        : data_(bytes.data()), size_(static_cast<uint32_t>(bytes.size())), pos_(position) {}
    memory_reader(const uint8_t* data, uint32_t size, uint32_t position = 0)
        : data_(data), size_(size), pos_(position) {}

    uint32_t read_at(uint32_t offset, void* dst, uint32_t count) const {
        if (offset >= size_) return 0;
        uint32_t n = std::min(count, size_ - offset);
        if (n) std::memcpy(dst, data_ + offset, n);
        return n;
    }
    uint32_t read(void* dst, uint32_t count) {
        uint32_t n = read_at(pos_, dst, count);
        pos_ += n;
        return n;
    }
    void read_exactly(void* dst, uint32_t count) {
        if (read(dst, count) != count) throw_read_beyond_eof();
    }
    uint8_t read_byte() {
        if (pos_ >= size_) throw_read_beyond_eof();
        return data_[pos_++];
    }
    uint32_t position() const { return pos_; }
    void seek(uint32_t position) { pos_ = position; }
    uint32_t size() const { return size_; }
    uint32_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }

private:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t pos_;
};

// Length in bytes of a packed unsigned integer from its first byte:
// 1 to 5 for valid forms, 6 to 9 for the too-long forms, 0 for 0xFC to 0xFF.
inline int packed_uint_length(uint8_t first) {
    if (first < 0x80) return 1;
    if (first < 0xC0) return 2;
    if (first < 0xE0) return 3;
    if (first < 0xF0) return 4;
    if (first < 0xF8) return 5;
    if (first < 0xFC) return 6 + (first & 3);
    return 0;
}

// Decodes a packed unsigned integer whose first byte has been read; the
// remaining bytes come from next(dst, count) which reads exactly or throws.
template <class ReadExactly>
uint32_t decode_packed_uint(uint8_t first, ReadExactly&& read_exactly) {
    int n = packed_uint_length(first);
    if (n == 1) return first;
    if (n == 0) throw std::runtime_error("invalid compressed integral format");
    if (n > 5) throw std::overflow_error("integer overflow");
    uint8_t rest[4];
    read_exactly(rest, static_cast<uint32_t>(n - 1));
    if (n == 5 && (first & 0x07) != 0) throw std::overflow_error("integer overflow");
    uint32_t value = first & (0xFFu >> n);
    for (int i = 0; i < n - 1; ++i) value = (value << 8) | rest[i];
    return value;
}

// Reads a packed unsigned integer: 1 to 5 bytes, the count of leading 1-bits
// of the first byte giving the length, the value big-endian after them.
template <class Reader>
uint32_t read_packed_uint(Reader& r) {
    uint8_t first = r.read_byte();
    return decode_packed_uint(first, [&r](void* d, uint32_t c) { r.read_exactly(d, c); });
}

// Reads a packed byte string: a packed length N, then N bytes.  The length is
// checked against nothing here; callers bound it (readers fail on short reads).
template <class Reader>
std::vector<uint8_t> read_packed_bytes(Reader& r) {
    uint32_t n = read_packed_uint(r);
    std::vector<uint8_t> out;
    if (n == 0) return out;
    // Read in bounded steps so that a damaged length cannot make us allocate
    // far more than the bytes that really follow.
    constexpr uint32_t kStep = 1u << 16;
    uint32_t done = 0;
    while (done < n) {
        uint32_t step = std::min(kStep, n - done);
        out.resize(done + step);
        r.read_exactly(out.data() + done, step);
        done += step;
    }
    return out;
}

[[noreturn]] void throw_invalid_wide_string();

// Reads a packed wide string:
//   L (packed): bytes that follow and belong to the string; 0 = empty string
//   n (packed): characters, 1 <= n <= L
//   n bytes: the low byte of each character
//   when bytes remain before the end: k (packed, >= 1), k high bytes, then
//   runs v (packed): high = table[v % k], length = v / k (0 = all the rest)
template <class Reader>
std::u16string read_packed_wstring(Reader& r) {
    uint32_t len = read_packed_uint(r);
    if (len == 0) return {};
    uint64_t end = uint64_t(r.position()) + len;
    uint32_t n = read_packed_uint(r);
    if (n == 0 || n > len) throw_invalid_wide_string();
    std::u16string s;
    // Grow in bounded steps so a damaged count cannot force a huge allocation
    // before the bytes are known to exist.
    {
        constexpr uint32_t kStep = 1u << 16;
        std::vector<uint8_t> low;
        uint32_t done = 0;
        while (done < n) {
            uint32_t step = std::min(kStep, n - done);
            low.resize(step);
            r.read_exactly(low.data(), step);
            s.resize(done + step);
            for (uint32_t i = 0; i < step; ++i) s[done + i] = low[i];
            done += step;
        }
    }
    if (r.position() < end) {
        uint32_t k = read_packed_uint(r);
        if (k == 0) throw_invalid_wide_string();
        char16_t small[64];
        std::vector<char16_t> big;
        char16_t* table = small;
        if (k <= 64) {
            for (uint32_t i = 0; i < k; ++i) table[i] = static_cast<char16_t>(r.read_byte() << 8);
        } else {
            // Filled a byte at a time, so the table never outgrows the bytes present.
            for (uint32_t i = 0; i < k; ++i) big.push_back(static_cast<char16_t>(r.read_byte() << 8));
            table = big.data();
        }
        uint32_t remaining = n;
        uint32_t cursor = 0;
        for (;;) {
            uint32_t v = read_packed_uint(r);
            char16_t high = table[v % k];
            uint32_t run = v / k;
            if (run == 0) run = remaining;
            if (run > remaining) throw_invalid_wide_string();
            if (high != 0)
                for (uint32_t i = 0; i < run; ++i) s[cursor + i] |= high;
            cursor += run;
            if (run == remaining) break;
            remaining -= run;
        }
    }
    if (r.position() != end) throw_invalid_wide_string();
    return s;
}

}  // namespace unicore

namespace NorvData {

// The standard CRC-32 (IEEE 802.3): reflected polynomial 0xEDB88320, initial
// value 0xFFFFFFFF, final complement.  Computed with zlib's crc32.
class crc32 {
public:
    crc32() = default;
    void reset() { value_ = 0; }
    void update(const void* data, std::size_t count);
    uint32_t value() const { return value_; }

private:
    uint32_t value_ = 0;  // zlib keeps the register complemented
};

}  // namespace NorvData
