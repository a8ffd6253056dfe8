// Value files: the reading state of one column over its data reader.
//
// Separate values: one value per row, back to back within each block.
// Grouped values: each block is a sequence of runs, a run length N (packed
// unsigned, N >= 1) followed by one value that holds for the next N rows;
// runs restart at every block.
//
//   file      value type     value                                scrambled
//   separate  text           packed wide string                   yes
//   separate  unsigned       packed unsigned integer              no
//   separate  signed         4 bytes, little-endian               no
//   separate  byte vector    the whole block (one row per block)  yes
//   grouped   unsigned       packed unsigned integer              no
//   grouped   flag           one byte, non-zero = true            no
//   grouped   text           packed wide string                   yes
//
// Values are decoded only when asked for, once per row (or run); passing
// over a value reads only its length prefix or first byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/data_file.h"
#include "storage/scramble.h"
#include "util/exception.h"

namespace NorvData {

using byte_vector = std::vector<uint8_t>;

template <class T>
struct value_codec;

template <>
struct value_codec<std::u16string> {
    static constexpr bool scrambled = true;
    static void read(data_file& d, std::u16string& v) { d.read_packed_wstring(v); }
    static void pass(data_file& d) { d.skip_packed_wstring(); }
};

template <>
struct value_codec<uint32_t> {
    static constexpr bool scrambled = false;
    static void read(data_file& d, uint32_t& v) { v = d.read_packed_uint(); }
    static void pass(data_file& d) { d.skip_packed_uint(); }
};

template <>
struct value_codec<int32_t> {
    static constexpr bool scrambled = false;
    static void read(data_file& d, int32_t& v) {
        uint8_t b[4];
        d.read_exactly(b, 4);
        v = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                 uint32_t(b[3]) << 24);
    }
    static void pass(data_file& d) { d.skip_exactly(4); }
};

template <>
struct value_codec<bool> {
    static constexpr bool scrambled = false;
    static void read(data_file& d, bool& v) { v = d.read_byte() != 0; }
    static void pass(data_file& d) { d.skip_exactly(1); }
};

// One value per row.  State: the current row r, whether it is positioned,
// whether its value has been read (the position is then past it).
template <class T, class D = data_file>
class srv_field_separate_val_file {
public:
    using value_type = T;
    using reader_type = D;

    explicit srv_field_separate_val_file(D reader) : d_(std::move(reader)) {
        d_.set_scramble(value_codec<T>::scrambled ? scramble_key : 0);
    }

    uint32_t current_row() const { return r_; }
    uint32_t end_row() const { return d_.end_key(); }
    uint32_t run_left() const { return 1; }
    bool positioned() const { return positioned_; }

    bool seek(uint32_t x) {
        if (x < r_ || !positioned_ || (uint64_t(x) >= uint64_t(r_) + 2 && !d_.in_block(x))) {
            uint64_t f = d_.find_entry(x);
            if (x < f) {
                positioned_ = false;
                return false;
            }
            r_ = static_cast<uint32_t>(f);
            positioned_ = true;
            consumed_ = false;
        }
        return skip(x - r_);
    }

    bool skip(uint32_t n) {
        if (!positioned_) return false;
        if (n == 0) return true;
        if (n == 1 && consumed_) {
            // The step of a scan that read the value: the position is
            // already at the next row's value.
            ++r_;
            consumed_ = false;
            if (r_ >= d_.end_key()) {
                positioned_ = false;
                return false;
            }
            return true;
        }
        return skip_values(n);
    }

private:
    // Out of line, so that the step above stays small enough to inline.
    [[gnu::noinline]] bool skip_values(uint32_t n) {
        if (consumed_) {
            ++r_;
            consumed_ = false;
            --n;
        }
        positioned_ = false;
        uint64_t target = uint64_t(r_) + n;
        if (target >= d_.end_key()) return false;
        r_ = static_cast<uint32_t>(target);
        for (uint32_t i = 0; i < n; ++i) value_codec<T>::pass(d_);
        positioned_ = true;
        return true;
    }

public:
    // The move the scanners make: a seek for more than two rows, else a skip.
    bool scan_skip(uint32_t n) {
        if (n > 2) {
            uint64_t target = uint64_t(r_) + n;
            return target <= 0xFFFFFFFFu && seek(static_cast<uint32_t>(target));
        }
        return skip(n);
    }

    const T& value() {
        if (positioned_ && !consumed_) {
            value_codec<T>::read(d_, value_);
            consumed_ = true;
        }
        return value_;
    }

    // Indexed columns: the first row whose value >= v; false when none.
    bool seek_value(uint32_t v) {
        if (positioned_ && value() == v) return true;
        uint64_t b = d_.row_of_key(v);
        if (b >= d_.value_end_key()) {
            positioned_ = false;
            return false;
        }
        r_ = d_.directory().key();
        positioned_ = true;
        consumed_ = false;
        if (b >= v) return true;
        for (;;) {
            if (value() >= v) return true;
            if (!skip(1)) return false;
        }
    }

    D& reader() { return d_; }

private:
    D d_;
    uint32_t r_ = 0;
    bool positioned_ = false;
    bool consumed_ = false;
    T value_{};
};

// Byte vectors: one row per block, its bytes from the block's offset to the
// next block's.  A block may be empty, also at the very end of "data".
template <class D>
class srv_field_separate_val_file<byte_vector, D> {
public:
    using value_type = byte_vector;
    using reader_type = D;

    explicit srv_field_separate_val_file(D reader) : d_(std::move(reader)) {
        d_.set_scramble(scramble_key);
    }

    uint32_t current_row() const { return r_; }
    uint32_t end_row() const { return d_.end_key(); }
    uint32_t run_left() const { return 1; }
    bool positioned() const { return positioned_; }

    bool seek(uint32_t x) {
        if (positioned_ && x == r_) return true;
        uint64_t f = d_.find_entry(x);
        positioned_ = false;
        if (x < f) return false;
        r_ = x;
        from_ = d_.directory().data_offset();
        to_ = d_.directory().next_data_offset();
        loaded_ = false;
        positioned_ = true;
        return true;
    }
    bool skip(uint32_t n) {
        if (!positioned_) return false;
        uint64_t target = uint64_t(r_) + n;
        return target <= 0xFFFFFFFFu && seek(static_cast<uint32_t>(target));
    }
    bool scan_skip(uint32_t n) { return skip(n); }

    const byte_vector& value() {
        if (positioned_ && !loaded_) {
            value_ = d_.bytes_between(from_, to_);
            loaded_ = true;
        }
        return value_;
    }

    D& reader() { return d_; }

private:
    D d_;
    uint32_t r_ = 0;
    uint32_t from_ = 0, to_ = 0;
    bool positioned_ = false;
    bool loaded_ = false;
    byte_vector value_;
};

// One value per run.  State: the current row r, the run start s, the rows
// rem from r to the end of the run (the run covers [s, r + rem)).
template <class T, class D = data_file>
class srv_field_grouped_val_file {
public:
    using value_type = T;
    using reader_type = D;

    explicit srv_field_grouped_val_file(D reader) : d_(std::move(reader)) {
        d_.set_scramble(value_codec<T>::scrambled ? scramble_key : 0);
    }

    uint32_t current_row() const { return r_; }
    uint32_t end_row() const { return d_.end_key(); }
    uint32_t run_left() const { return rem_; }
    bool positioned() const { return positioned_; }

    bool seek(uint32_t x) {
        if (!positioned_ || x < s_ || (uint64_t(x) >= uint64_t(r_) + rem_ + 1 && !d_.in_block(x))) {
            uint64_t f = d_.find_entry(x);
            if (x < f) {
                positioned_ = false;
                return false;
            }
            position_on_block(static_cast<uint32_t>(f));
        } else if (x < r_) {
            // Back inside the current run: nothing to read.
            rem_ += r_ - x;
            r_ = x;
            return true;
        }
        return skip(x - r_);
    }

    bool skip(uint32_t n) {
        if (!positioned_) return false;
        if (n == 0) return true;
        if (n < rem_) {
            r_ += n;
            rem_ -= n;
            return true;
        }
        if (uint64_t(r_) + n >= d_.end_key()) return false;
        positioned_ = false;
        if (read_)
            read_ = false;
        else
            value_codec<T>::pass(d_);
        for (;;) {
            n -= rem_;
            r_ = s_ = r_ + rem_;
            rem_ = next_run();
            if (n < rem_) break;
            value_codec<T>::pass(d_);
        }
        r_ += n;
        rem_ -= n;
        positioned_ = true;
        return true;
    }

    // The move the scanners make: a seek past the run, else a skip.
    bool scan_skip(uint32_t n) {
        if (uint64_t(n) > uint64_t(rem_) + 1) {
            uint64_t target = uint64_t(r_) + n;
            return target <= 0xFFFFFFFFu && seek(static_cast<uint32_t>(target));
        }
        return skip(n);
    }

    const T& value() {
        if (positioned_ && !read_) {
            value_codec<T>::read(d_, value_);
            read_ = true;
        }
        return value_;
    }

    // Indexed columns: the first row whose value >= v; false when none.
    bool seek_value(uint32_t v) {
        bool reuse = false;
        if (positioned_) {
            uint32_t b = value();
            if (b <= v && uint64_t(v) <= uint64_t(b) + 2) {
                rem_ += r_ - s_;
                r_ = s_;
                reuse = true;
            }
        }
        if (!reuse) {
            uint64_t b = d_.row_of_key(v);
            if (b >= d_.value_end_key()) {
                positioned_ = false;
                return false;
            }
            position_on_block(d_.directory().key());
            if (b >= v) return true;
        }
        for (;;) {
            if (value() >= v) return true;
            if (!skip(rem_)) return false;
        }
    }

    D& reader() { return d_; }

private:
    void position_on_block(uint32_t first) {
        r_ = s_ = first;
        rem_ = next_run();
        read_ = false;
        positioned_ = true;
    }
    uint32_t next_run() {
        uint32_t n = d_.read_packed_uint();
        // A run covers at least one row; a zero would stall every skip.
        if (n == 0) throw tstd::tmsgexception(u"data corrupted");
        return n;
    }

    D d_;
    uint32_t r_ = 0, s_ = 0, rem_ = 0;
    bool positioned_ = false;
    bool read_ = false;
    T value_{};
};

}  // namespace NorvData
