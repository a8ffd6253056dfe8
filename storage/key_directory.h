// Key directories: the maps from a row (or a key) to the place of its data.
//
// A key directory is a sequence of fixed-size entries of little-endian
// unsigned 32-bit integers; the first integer of each entry is its key and
// keys never decrease.  The last entry is an end marker.
//
//   "dir"  (E = 8)  key = first row of a block, then its offset in "data";
//                   end marker key = one past the last row (offset unused)
//   "xdir" (E = 8)  key = first key stored in a block of index data, offset
//   "idir" (E = 4)  key = value of the first row of the matching "dir" block
//
// key_directory checks a directory once when its column is opened: size a
// positive multiple of E, keys in order, data offsets in order and inside
// "data".  Searches rely on those invariants to terminate.
#pragma once

#include <cstdint>
#include <memory>

#include "storage/cache_buffer.h"
#include "storage/file_view.h"

namespace NorvData {

class key_directory {
public:
    // data_length bounds the data offsets of 8-byte entries; it is unused for
    // 4-byte entries.  Throws tstd::tmsgexception "invalid directory size",
    // "invalid directory order" or "invalid directory offset".
    key_directory(const unicore::file_view& view, uint32_t entry_size, uint32_t data_length);

    const unicore::file_view& view() const { return view_; }
    uint32_t entry_size() const { return e_; }
    uint32_t end_offset() const { return l_; }  // L, the offset of the end marker
    uint32_t first_key() const { return k0_; }  // K0
    uint32_t end_key() const { return kl_; }    // KL
    uint32_t blocks() const { return l_ / e_; }
    uint32_t data_length() const { return data_length_; }

private:
    unicore::file_view view_;
    uint32_t e_, l_, k0_, kl_;
    uint32_t data_length_;
};

// The searching and stepping state over one key directory.  Copies share
// their buffers (probe reads, sequential entry reads).
class directory_reader {
public:
    // window: the data window size of the reader this directory serves; it
    // sets the stride of sequential entry reads.
    directory_reader(std::shared_ptr<const key_directory> dir, uint32_t window);

    const key_directory& dir() const { return *dir_; }

    // The offset of the last entry whose key is at most x, made current; L
    // when x >= KL or the directory holds no block.  For x < K0 entry 0 is
    // made current (its key is above x).
    uint32_t search(uint32_t x);

    // Makes the entry at offset e (< L) current, reading its key and data
    // offset and those of the following entry.
    void load(uint32_t e);
    // Makes the following entry current (the current one must not be the last).
    void advance() { load(o_ + dir_->entry_size()); }

    // The key at entry offset e < L (probe read bounded by the search bounds).
    uint32_t key_at(uint32_t e);
    // The data offset stored in entry number i; the length of "data" for the
    // end marker.
    uint32_t data_offset_of(uint32_t i);

    bool has_current() const { return current_; }
    uint32_t offset() const { return o_; }       // o
    uint32_t key() const { return k_; }          // k
    uint32_t next_key() const { return k1_; }    // k'
    uint32_t data_offset() const { return d_; }  // data offset of the current entry
    // Data offset of the following entry (the length of "data" for the last
    // block); the largest integer while no entry is current.
    uint32_t next_data_offset() const { return d1_; }
    uint32_t stride() const { return stride_; }

private:
    uint32_t u32_seq(uint32_t p);

    std::shared_ptr<const key_directory> dir_;
    std::shared_ptr<cache_buffer> probe_;
    std::shared_ptr<cache_buffer> seq_;
    uint32_t stride_ = 1;
    bool current_ = false;
    uint32_t o_ = 0, k_ = 0, k1_ = 0, d_ = 0, d1_ = 0xFFFFFFFFu;
    uint32_t lo_ = 0, hi_ = 0;  // probe bounds of the search in progress
};

}  // namespace NorvData
