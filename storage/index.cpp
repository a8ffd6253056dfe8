/*
 * Walks the groups of an index and returns the rows stored under one key. seek finds the block
 * that may hold the key, reads groups forward until it meets or passes the key, and hands over to
 * next, which takes row ids until the group's end. count and find_all each run a fresh cursor this
 * way. state_ records where the last call stopped, which decides whether the next seek can read
 * on.
 */
#include "storage/index.h"

#include "util/exception.h"

namespace NorvData {

namespace {

[[noreturn]] void corrupted() {
    throw tstd::tmsgexception(u"data corrupted");
}

}  // namespace

bool idx_cursor::position_on(uint32_t x) {
    return d_.find_entry(x) <= x;
}

// Reads a group length and checks that the group ends inside its block.
uint32_t idx_cursor::read_length() {
    uint32_t g = d_.read_packed_uint();
    uint32_t end = std::min(block_end_, d_.length());
    // Testing the position first keeps the subtraction from wrapping below zero.
    if (d_.position() > end || g > end - d_.position()) corrupted();
    return g;
}

bool idx_cursor::seek(uint32_t x) {
    bool reuse = false;
    switch (state_) {
        case 1:
            // The group of k_ is already behind the reader, so x == k_ also needs a new search.
            if (!(k_ < x && d_.in_block(x)) && !position_on(x)) return false;
            break;
        case 2:
            if (x < k_ || (k_ < x && !d_.in_block(x))) {
                if (!position_on(x)) return false;
            } else {
                // The bytes of k_ are already consumed, so the loop must take the key from k_.
                reuse = true;
            }
            break;
        default:
            if (state_ == 3 && k_ < x && d_.position() <= group_end_ && d_.in_block(x)) {
                d_.skip_exactly(group_end_ - d_.position());
            } else if (!position_on(x)) {
                return false;
            }
            break;
    }
    // If a read below throws, the next seek starts with a new search.
    state_ = 0;
    for (;;) {
        uint32_t key;
        if (reuse) {
            key = k_;
            reuse = false;
        } else {
            // Past the last group: the key is beyond every stored one.
            if (d_.position() >= d_.length()) return false;
            block_end_ = d_.directory().next_data_offset();
            key = d_.read_packed_uint();
        }
        if (x < key) {
            k_ = key;
            state_ = 2;
            return false;
        }
        uint32_t g = read_length();
        if (key == x) {
            // With 07 04 02 05 81 2C at position 0, the row ids start at 2 and the group ends at
            // 6.
            group_end_ = d_.position() + g;
            k_ = key;
            state_ = 3;
            // An empty group gives false here and leaves state 1, ready for the following key.
            return next();
        }
        d_.skip_exactly(g);
    }
}

bool idx_cursor::next() {
    if (state_ != 3) return false;
    if (d_.position() < group_end_) {
        row_ = d_.read_packed_uint();
        if (d_.position() > group_end_) {
            state_ = 0;
            corrupted();
        }
        return true;
    }
    state_ = 1;
    return false;
}

srv_idx_impl::srv_idx_impl(const block_directory& section, table_cache*) : svc_(section) {}

std::unique_ptr<idx_cursor> srv_idx_impl::open_cursor() const {
    return std::make_unique<idx_cursor>(svc_.open_data_file(1));
}

uint32_t srv_idx_impl::count(uint32_t key) const {
    auto c = open_cursor();
    if (!c->seek(key)) return 0;
    uint32_t n = 1;
    while (c->next()) ++n;
    return n;
}

std::unique_ptr<std::vector<uint32_t>> srv_idx_impl::find_all(uint32_t key) const {
    auto c = open_cursor();
    if (!c->seek(key)) return nullptr;
    auto rows = std::make_unique<std::vector<uint32_t>>();
    do rows->push_back(c->current_row());
    while (c->next());
    return rows;
}

}  // namespace NorvData
