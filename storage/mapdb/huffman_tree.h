// Huffman code table of the codec blocks (reading side; the writer is
// tools/citywriter/mapdb_huffman_writer.cpp).
//
// Nodes are numbered 0 ... 2n - 2: internal nodes 0 ... n - 2 (root 0), leaves
// n - 1 ... 2n - 2 (leaf m holds leaves[m - (n - 1)]).  Stored form:
//   n       variable-length number (w = 5), >= 1
//   b       variable-length number (w = 5), leaf width 0 ... 32
//   n - 1 pairs (left, right), k bits per number, k = bit length of 2n - 1
//   n leaf values, b bits each
// A sound table numbers every child after its parent; a table whose children
// point back or out of range is refused, so decoding always ends at a leaf.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/mapdb/bit_reader.h"

class VLHuffmanTree {
public:
    void load_table(vlcmp::bit_reader& in);
    // One symbol: a bit per step from the root, 0 = left, 1 = right.
    uint32_t decode(vlcmp::bit_reader& in) const;

    uint32_t symbol_count() const { return n_; }
    const std::vector<uint32_t>& leaves() const { return leaves_; }
    // Whether every symbol the table can yield is below limit (the size of
    // the symbol table it indexes).
    bool leaves_below(uint32_t limit) const {
        for (uint32_t leaf : leaves_)
            if (leaf >= limit) return false;
        return true;
    }

private:
    void build_lookup();

    uint32_t n_ = 0;
    std::vector<uint32_t> pairs_;  // 2 per internal node: left, right
    std::vector<uint32_t> leaves_;
    // Decoding table over the next kLookupBits bits: symbol and code length,
    // or length 0 when the code is longer.
    static constexpr unsigned kLookupBits = 10;
    struct lookup_entry {
        uint32_t symbol;
        uint32_t length;  // 0: longer code, walk from node
        uint32_t node;
    };
    std::vector<lookup_entry> lookup_;
};

// Bits up to the highest 1 bit; 1 for 0 and 1.
unsigned vl_bit_length(uint64_t x);
