// The data reader of a column or an index: a position in "data", read
// through a cached window, with the key directory kept in step.
//
// Data windows start at the data offset of the current block and end at a
// later block boundary at least the window size on (or at the end of
// "data"), so a sequential scan fills the buffer about once per window.
// Before and after every read or skip the current directory entry follows
// the position: once the position reaches the data offset of the following
// entry, that entry becomes current.
//
// Copying a reader copies its position and directory state and shares its
// buffers; copies must not be used on different threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/cache_buffer.h"
#include "storage/file_view.h"
#include "storage/key_directory.h"

namespace NorvData {

// What a column or index service shares with its readers.
struct column_files {
    std::shared_ptr<const key_directory> dir;   // "dir" or "xdir"
    std::shared_ptr<const key_directory> idir;  // "idir" of an indexed column, else null
    unicore::file_view data;
};

class data_file {
public:
    data_file(std::shared_ptr<const column_files> files, uint32_t window);

    // Makes reads undo the scramble with key (0 = plain); forgets the buffer.
    void set_scramble(uint8_t key) { buf_->set_key(key); }

    // Bytes read, short only at the end of "data".
    uint32_t read(void* dst, uint32_t count);
    void read_exactly(void* dst, uint32_t count);  // "read beyond EOF" when short
    uint32_t skip(uint32_t count);                 // min(count, bytes left)
    // "read beyond EOF" when short.  Inline while the skip stays inside the
    // current block.
    void skip_exactly(uint32_t count) {
        uint64_t to = uint64_t(pos_) + count;
        if (to < dir_.next_data_offset() && to <= length()) {
            pos_ = static_cast<uint32_t>(to);
            return;
        }
        skip_exactly_slow(count);
    }

    uint8_t read_byte() {
        uint32_t off = pos_ - buf_->start();
        if (pos_ >= buf_->start() && off < buf_->end() - buf_->start()) {
            uint8_t b = *buf_->at(pos_);
            ++pos_;
            if (pos_ >= dir_.next_data_offset()) keep_in_step();
            return b;
        }
        uint8_t b;
        read_exactly(&b, 1);
        return b;
    }
    uint32_t read_packed_uint() {
        uint8_t first = read_byte();
        if (first < 0x80) return first;
        return unicore::decode_packed_uint(first,
                                           [this](void* d, uint32_t c) { read_exactly(d, c); });
    }
    // Passes over one packed wide string, reading only its length.  Inline
    // while the length is one buffered byte and the string ends inside the
    // current block.
    void skip_packed_wstring() {
        if (pos_ >= buf_->start() && pos_ < buf_->end()) {
            uint64_t to = uint64_t(pos_) + 1 + *buf_->at(pos_);
            if (*buf_->at(pos_) < 0x80 && to < dir_.next_data_offset() && to <= length()) {
                pos_ = static_cast<uint32_t>(to);
                return;
            }
        }
        skip_exactly(read_packed_uint());
    }
    // Passes over one packed unsigned integer, reading only its first byte.
    void skip_packed_uint();
    // Reads a packed wide string into out (its storage is reused).  Inline
    // for the usual text: a one-byte length, the whole string buffered and
    // inside the current block, so no directory entry is passed.
    void read_packed_wstring(std::u16string& out) {
        if (pos_ >= buf_->start() && pos_ < buf_->end()) {
            const uint8_t* p = buf_->at(pos_);
            uint32_t len = p[0];
            uint64_t to = uint64_t(pos_) + 1 + len;
            if (len - 1 < 0x7F && to <= buf_->end() && to < dir_.next_data_offset()) {
                pos_ = static_cast<uint32_t>(to);
                decode_wide(p + 1, len, out);
                return;
            }
        }
        read_packed_wstring_slow(out);
    }

    // The first row of the block that holds x, with the position at that
    // block's data; a number greater than x when x lies outside the column.
    uint64_t find_entry(uint32_t x);
    // True when x lies in the rows [k, k') of the current entry.
    bool in_block(uint32_t x) {
        keep_in_step();
        return dir_.has_current() && dir_.key() <= x && x < dir_.next_key();
    }

    uint32_t row_count() const { return end_key() - first_key(); }
    uint32_t first_key() const { return files_->dir->first_key(); }
    uint32_t end_key() const { return end_key_; }
    uint32_t position() const { return pos_; }
    uint32_t length() const { return files_->data.length(); }
    directory_reader& directory() { return dir_; }
    // The bytes [from, to) of "data", descrambled, without moving the position.
    std::vector<uint8_t> bytes_between(uint32_t from, uint32_t to);

protected:
    void keep_in_step() {
        while (pos_ >= dir_.next_data_offset() && pos_ < length()) dir_.advance();
    }
    void set_position(uint32_t p) { pos_ = p; }

    std::shared_ptr<const column_files> files_;
    std::shared_ptr<cache_buffer> buf_;
    directory_reader dir_;
    uint32_t window_;
    uint32_t pos_ = 0;
    uint32_t end_key_;  // KL of "dir", asked for on every row of a scan

private:
    // Decodes the L bytes of a packed wide string that follow its length
    // prefix, p[0, L), into out; p lies in the buffer (see cache_buffer::slack).
    static void decode_wide(const uint8_t* p, uint32_t len, std::u16string& out);
    void read_packed_wstring_slow(std::u16string& out);
    void skip_exactly_slow(uint32_t count);
    // Makes the buffer hold [p, p + n) (or up to the end of "data").
    void fill_for(uint32_t p, uint32_t n);
    // n buffered bytes at the position, consumed; inline while they are
    // buffered and inside the current block.
    const uint8_t* span(uint32_t n) {
        uint64_t to = uint64_t(pos_) + n;
        if (pos_ >= buf_->start() && to <= buf_->end() && to < dir_.next_data_offset()) {
            const uint8_t* p = buf_->at(pos_);
            pos_ = static_cast<uint32_t>(to);
            return p;
        }
        return span_slow(n);
    }
    const uint8_t* span_slow(uint32_t n);
};

// The reader of an indexed column: adds the "idir" directory, whose entries
// hold the value of the first row of each "dir" block.
class indexed_data_file : public data_file {
public:
    indexed_data_file(std::shared_ptr<const column_files> files, uint32_t window);

    // The value of the first row of the block that may hold v, with the "dir"
    // entry of that block current and the position at its data; a number
    // greater than v when v is beyond every value.
    uint64_t row_of_key(uint32_t v);
    uint32_t value_end_key() const { return files_->idir->end_key(); }

private:
    directory_reader idir_;
};

}  // namespace NorvData
