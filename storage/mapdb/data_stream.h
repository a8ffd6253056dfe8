// The byte streams the map database reads through: a file stream over a path
// or over an open descriptor, a window onto a part of another stream, and a
// stream over bytes in memory.  Positions and counts are unsigned 32-bit.
//
// Window semantics (VLLimitedInputStream): byte 0 of the window is parent
// position `start`; a window with an end never reads or seeks past
// start + length (an entry's payload window always has one, empty for a
// stored size of 0); a window without an end (a database window opened
// without a length) reads on into whatever follows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/file_view.h"

class IDataStream {
public:
    virtual ~IDataStream() = default;
    // origin 0: from the start; any other value: from the current position.
    virtual uint32_t seek(int64_t offset, int origin) = 0;
    virtual uint32_t tell() = 0;
    virtual void close() = 0;
};

class IDataInputStream : public virtual IDataStream {
public:
    // Bytes read; fewer at the end, 0 on failure.
    virtual uint32_t read(void* buffer, uint32_t count) = 0;
};

class IDataOutputStream : public virtual IDataStream {
public:
    virtual void write(const void* buffer, uint32_t count) = 0;
};

// A file of the operating system, read with pread through a file view.
class VLFileStream : public virtual IDataStream {
public:
    uint32_t seek(int64_t offset, int origin) override;
    uint32_t tell() override { return position_; }
    void close() override;
    const std::u16string& path() const { return path_; }

protected:
    VLFileStream() = default;
    unicore::file_view file_;
    std::u16string path_;
    uint32_t position_ = 0;
};

class VLFileInputStream : public VLFileStream, public IDataInputStream {
public:
    // Opens a path for reading: "Can not open file: " + path on failure.
    explicit VLFileInputStream(const std::u16string& path);
    // Reads an open descriptor; the caller keeps it (closing the stream leaves it open).
    explicit VLFileInputStream(int handle);
    uint32_t read(void* buffer, uint32_t count) override;
};

// Bytes in memory (used for sub-files already read and by tests).
class VLMemoryInputStream : public IDataInputStream {
public:
    explicit VLMemoryInputStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
    uint32_t seek(int64_t offset, int origin) override;
    uint32_t tell() override { return position_; }
    void close() override { data_.clear(), position_ = 0; }
    uint32_t read(void* buffer, uint32_t count) override;

private:
    std::vector<uint8_t> data_;
    uint32_t position_ = 0;
};

class VLLimitedInputStream : public IDataInputStream {
public:
    // has_end false: no end (reads continue into the bytes that follow).
    VLLimitedInputStream(IDataInputStream* parent, bool owns_parent, uint32_t start,
                         uint32_t length, bool has_end);
    ~VLLimitedInputStream() override;

    uint32_t seek(int64_t offset, int origin) override;
    uint32_t tell() override;
    void close() override;
    uint32_t read(void* buffer, uint32_t count) override;

    uint32_t start() const { return start_; }
    uint32_t length() const { return length_; }
    bool has_end() const { return has_end_; }
    uint32_t end() const { return end_; }
    // Bytes from the parent's position to the end; UINT32_MAX without an end.
    uint32_t remaining();

private:
    IDataInputStream* parent_;
    bool owns_parent_;
    uint32_t start_;
    uint32_t length_;
    uint32_t end_;
    bool has_end_;
};
