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
    // Depth-first from the root down to kLookupBits levels: a node reached by
    // the code c of d bits (first bit lowest) fills every pattern whose low d
    // bits are c; a leaf with its symbol, an inner node at the last level as
    // the place where decoding goes on bit by bit.
    struct item {
        uint32_t node, code, depth;
    };
    std::vector<item> stack{{0, 0, 0}};
    while (!stack.empty()) {
        item it = stack.back();
        stack.pop_back();
        bool leaf = it.node >= n_ - 1;
        if (leaf || it.depth == kLookupBits) {
            lookup_entry e = leaf ? lookup_entry{leaves_[it.node - (n_ - 1)], it.depth, it.node}
                                  : lookup_entry{0, 0, it.node};
            for (uint32_t high = 0; high < (1u << (kLookupBits - it.depth)); ++high)
                lookup_[it.code | (high << it.depth)] = e;
            continue;
        }
        stack.push_back({pairs_[2 * it.node], it.code, it.depth + 1});
        stack.push_back({pairs_[2 * it.node + 1], it.code | (1u << it.depth), it.depth + 1});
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
