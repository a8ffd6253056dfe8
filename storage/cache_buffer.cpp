/*
 * Serves reads from one buffered window of a file. read() calls fill() when the range is not held,
 * and fill() reads what the old window lacks through read_scrambled(). Bytes are kept with the key
 * already applied, so a new key empties the buffer.
 */
#include "storage/cache_buffer.h"

#include "storage/scramble.h"

#include <algorithm>
#include <cstring>

namespace NorvData {

namespace {

uint32_t read_scrambled(const unicore::file_view& file, uint32_t at, uint8_t* dst, uint32_t n,
                        uint8_t key) {
    uint32_t got = file.read_at(at, dst, n);
    if (key != 0) xor_with_key(dst, got, key);
    return got;
}

}  // namespace

void cache_buffer::set_key(uint8_t key) {
    if (key == key_) return;
    key_ = key;
    size_ = 0;
}

void cache_buffer::fill(const unicore::file_view& file, uint32_t ws, uint32_t we) {
    uint32_t want = we - ws;
    if (bytes_.size() < std::size_t(want) + slack) bytes_.resize(std::size_t(want) + slack);
    uint32_t s = start_, e = start_ + size_;
    uint32_t keep_from = 0, keep_to = 0;  // part of the new window already held
    // Holding [100, 200) and asked for [150, 250), 50 bytes move to the front and [200, 250) is
    // read.
    if (size_ != 0 && s <= ws && ws < e) {
        keep_from = ws;
        keep_to = std::min(e, we);
    } else if (size_ != 0 && ws < s && s < we && we <= e) {
        // Holding [100, 200) and asked for [50, 150), [100, 150) moves to offset 50 and [50, 100)
        // is read.
        keep_from = s;
        keep_to = we;
    }
    uint32_t got;
    if (keep_to > keep_from) {
        // Source and target may overlap, hence memmove.
        std::memmove(bytes_.data() + (keep_from - ws), bytes_.data() + (keep_from - s),
                     keep_to - keep_from);
        if (keep_from == ws) {
            // Kept the head; read the tail.
            uint32_t tail =
                read_scrambled(file, keep_to, bytes_.data() + (keep_to - ws), we - keep_to, key_);
            got = (keep_to - ws) + tail;
        } else {
            // Kept the tail; read the head, which must come back whole.
            uint32_t head = read_scrambled(file, ws, bytes_.data(), keep_from - ws, key_);
            // A short head leaves a gap before the kept tail, so only the head counts as held.
            got = head == keep_from - ws ? want : head;
        }
    } else {
        got = read_scrambled(file, ws, bytes_.data(), want, key_);
    }
    start_ = ws;
    size_ = got;
}

uint32_t cache_buffer::read(const unicore::file_view& file, uint32_t p, void* dst, uint32_t n,
                            uint32_t ws, uint32_t we) {
    if (n == 0) return 0;
    if (!holds(p, n)) fill(file, ws, we);
    if (p < start_ || p >= end()) return 0;
    uint32_t have = std::min(n, end() - p);
    std::memcpy(dst, at(p), have);
    return have;
}

}  // namespace NorvData
