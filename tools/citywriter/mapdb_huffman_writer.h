// Huffman code tables of the codec blocks, built from symbol frequencies
// (reader: storage/mapdb/huffman_tree.cpp).
//
// Building: one leaf per symbol index; a binary min-heap by weight (a node
// rises only above a strictly heavier parent; a sinking node takes the
// lighter child, the right one on a tie); the two lightest become the left
// (bit 0) and right (bit 1) child of a new node.  Numbering from the root (0)
// through the merges from last to first, right child before left, puts every
// child after its parent.  A code's first bit is the root's branch.
//
// Stored form: n (var5), b = bit length of n - 1 (var5), n - 1 pairs of node
// numbers with k = bit length of 2n - 2 bits each, n leaf values of b bits.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/citywriter/mapdb_bit_writer.h"

namespace citywriter {

class huffman_code {
public:
    // weights[i] is the count of symbol index i; at least one symbol.
    explicit huffman_code(const std::vector<uint64_t>& weights);

    uint32_t size() const { return n_; }
    void write_table(bit_writer& out) const;
    void write_code(uint32_t symbol, bit_writer& out) const;
    const std::vector<bool>& code(uint32_t symbol) const { return codes_.at(symbol); }

private:
    uint32_t n_;
    std::vector<uint32_t> pairs_;   // per internal number: left, right
    std::vector<uint32_t> leaves_;  // per leaf number - (n - 1): symbol index
    std::vector<std::vector<bool>> codes_;
};

}  // namespace citywriter
