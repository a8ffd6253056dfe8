// A read buffer over a window of a file, holding one range [start, end).
//
// Readers ask for a range; when the buffer does not hold it they choose a
// wider window by their own policy and refill.  Bytes already buffered that
// overlap the new window at its start or at its end are kept, the rest of the
// window is read in one pread.  The buffer grows to the largest window it has
// needed and never shrinks; a short read at the end of the file shortens the
// buffered range.  Copies of a reader share one buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/file_view.h"

namespace NorvData {

class cache_buffer {
public:
    // xor_key is applied to every byte as it is read (0 = stored as is).
    explicit cache_buffer(uint8_t xor_key = 0) : key_(xor_key) {}

    bool holds(uint32_t p, uint32_t n) const {
        return p >= start_ && p - start_ <= size_ && n <= size_ - (p - start_);
    }
    // The buffered byte at file offset p; holds(p, 1) must be true.  At least
    // `slack` readable bytes follow the buffered range, so decoders may load
    // whole 16-byte vectors near its end (what lies past end() is meaningless).
    const uint8_t* at(uint32_t p) const { return bytes_.data() + (p - start_); }
    static constexpr uint32_t slack = 16;
    uint32_t start() const { return start_; }
    uint32_t end() const { return start_ + size_; }

    // Makes the buffer hold the window [ws, we) of file (shorter at its end).
    void fill(const unicore::file_view& file, uint32_t ws, uint32_t we);
    // Copies [p, p + n) to dst after filling [ws, we) when it is not held;
    // [ws, we) must contain [p, p + n).  Returns the bytes copied (short only
    // at the end of the file).
    uint32_t read(const unicore::file_view& file, uint32_t p, void* dst, uint32_t n, uint32_t ws,
                  uint32_t we);

    uint8_t key() const { return key_; }
    // Changes the key; forgets what is buffered.
    void set_key(uint8_t key);

private:
    std::vector<uint8_t> bytes_;
    uint32_t start_ = 0;
    uint32_t size_ = 0;
    uint8_t key_;
};

}  // namespace NorvData
