#include "storage/mapdb/huffman_tree.h"

#include "storage/mapdb/vl_exception.h"

namespace {
[[noreturn]] void corrupted() { throw vlcmp::VlException("VLHuffmanTree::loadTable corrupted stream"); }
}  // namespace

unsigned vl_bit_length(uint64_t x) {
    unsigned n = 1;
    while (n < 64 && (x >> n)) ++n;
    return n;
}

void VLHuffmanTree::load_table(vlcmp::bit_reader& in) {
    uint32_t n = in.read_variable(5);
    uint32_t b = in.read_variable(5);
    if (n == 0 || b > 32) corrupted();
    unsigned k = vl_bit_length(2 * uint64_t(n) - 1);
    if (k > 32) corrupted();
    n_ = 0;
    pairs_.clear();
    leaves_.clear();
    // The vectors grow with the bits really read, so a damaged count cannot
    // allocate far beyond the block.
    uint64_t last = 2 * uint64_t(n) - 2;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        uint32_t l = in.read_bits(k), r = in.read_bits(k);
        if (l <= i || r <= i || l > last || r > last) corrupted();
        pairs_.push_back(l);
        pairs_.push_back(r);
    }
    for (uint32_t i = 0; i < n; ++i) leaves_.push_back(in.read_bits(b));
    n_ = n;
    build_lookup();
}

void VLHuffmanTree::build_lookup() {
    lookup_.assign(std::size_t(1) << kLookupBits, lookup_entry{0, 0, 0});
    if (n_ <= 1) return;
    // Walk every kLookupBits-bit pattern from the root (least significant bit first).
    for (uint32_t pattern = 0; pattern < (1u << kLookupBits); ++pattern) {
        uint32_t node = 0;
        unsigned used = 0;
        while (node < n_ - 1 && used < kLookupBits) {
            node = pairs_[2 * node + ((pattern >> used) & 1)];
            ++used;
        }
        if (node >= n_ - 1)
            lookup_[pattern] = {leaves_[node - (n_ - 1)], used, node};
        else
            lookup_[pattern] = {0, 0, node};
    }
}

uint32_t VLHuffmanTree::decode(vlcmp::bit_reader& in) const {
    if (n_ == 1) return leaves_[0];
    if (n_ == 0) corrupted();
    uint32_t node = 0;
    // Codes of up to kLookupBits bits come from the table in one step; longer
    // ones continue from the node the table reached.
    uint32_t bits;
    if (in.peek_bits(kLookupBits, bits)) {
        const lookup_entry& e = lookup_[bits];
        if (e.length) {
            in.skip_bits(e.length);
            return e.symbol;
        }
        in.skip_bits(kLookupBits);
        node = e.node;
    }
    while (node < n_ - 1) node = pairs_[2 * node + in.read_bit()];
    return leaves_[node - (n_ - 1)];
}
