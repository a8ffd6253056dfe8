/*
 * Builds a Huffman tree from symbol weights and writes its table and codes as bits. The
 * constructor does all the building: it merges nodes through the heap, numbers them from the root
 * down and derives each code from the parent links. The two write methods only read the result,
 * and the table has to reach the reader before codes can be decoded.
 */
#include "tools/citywriter/mapdb_huffman_writer.h"

#include <stdexcept>

namespace citywriter {

namespace {

// Holds node numbers and compares them by weight through a reference to the caller's vector. That
// vector grows during the merging, so a node's weight must be appended before the node is pushed.
class min_heap {
public:
    explicit min_heap(const std::vector<uint64_t>& weight) : w_(weight) {}
    void push(uint32_t node) {
        h_.push_back(node);
        std::size_t i = h_.size() - 1;
        while (i > 0) {
            std::size_t p = (i - 1) / 2;
            if (!(w_[h_[i]] < w_[h_[p]])) break;
            std::swap(h_[i], h_[p]);
            i = p;
        }
    }
    uint32_t pop() {
        uint32_t top = h_[0];
        h_[0] = h_.back();
        h_.pop_back();
        std::size_t i = 0;
        for (;;) {
            std::size_t l = 2 * i + 1, r = l + 1;
            if (l >= h_.size()) break;
            std::size_t c = (r < h_.size() && w_[h_[r]] <= w_[h_[l]]) ? r : l;
            if (!(w_[h_[c]] < w_[h_[i]])) break;
            std::swap(h_[i], h_[c]);
            i = c;
        }
        return top;
    }
    std::size_t size() const { return h_.size(); }

private:
    const std::vector<uint64_t>& w_;
    std::vector<uint32_t> h_;
};

}  // namespace

huffman_code::huffman_code(const std::vector<uint64_t>& weights)
    : n_(static_cast<uint32_t>(weights.size())) {
    // A single symbol is allowed: there are no merges then, no pairs, and its code is empty, so
    // writing it adds no bits.
    if (n_ == 0) throw std::invalid_argument("Invalid huffman size");
    // Nodes 0 ... n-1 are the leaves, n ... 2n-2 the merges in merge order.
    std::vector<uint64_t> w(weights);
    std::vector<uint32_t> parent(2 * std::size_t(n_) - 1, UINT32_MAX);
    std::vector<bool> is_right(2 * std::size_t(n_) - 1, false);
    struct merge {
        uint32_t left, right, node;
    };
    std::vector<merge> merges;
    min_heap heap(w);
    for (uint32_t i = 0; i < n_; ++i) heap.push(i);
    while (heap.size() > 1) {
        uint32_t l = heap.pop(), r = heap.pop();
        uint32_t p = static_cast<uint32_t>(w.size());
        w.push_back(w[l] + w[r]);
        parent[l] = parent[r] = p;
        is_right[r] = true;
        merges.push_back({l, r, p});
        heap.push(p);
    }
    uint32_t root = heap.pop();

    std::vector<uint32_t> number(w.size(), 0);
    uint32_t next_internal = 0, leaves_numbered = 0;
    auto assign = [&](uint32_t node) {
        if (node < n_) {
            number[node] = n_ - 1 + leaves_numbered++;
            leaves_.push_back(node);
        } else {
            number[node] = next_internal++;
        }
    };
    assign(root);
    pairs_.assign(2 * std::size_t(n_ - 1), 0);
    // A merge is made after its children, so going backwards numbers each node before its pair is
    // filled in. Weights 5, 1, 2 give the pairs (1, 2) and (4, 3), the leaves 0, 2, 1 and the
    // codes 1, 00 and 01.
    for (auto it = merges.rbegin(); it != merges.rend(); ++it) {
        assign(it->right);
        assign(it->left);
        pairs_[2 * number[it->node]] = number[it->left];
        pairs_[2 * number[it->node] + 1] = number[it->right];
    }
    codes_.resize(n_);
    for (uint32_t s = 0; s < n_; ++s) {
        std::vector<bool> up;  // branches from the leaf toward the root
        for (uint32_t node = s; parent[node] != UINT32_MAX; node = parent[node])
            up.push_back(is_right[node]);
        codes_[s].assign(up.rbegin(), up.rend());
    }
}

void huffman_code::write_table(bit_writer& out) const {
    out.put_variable(n_);
    // For 3 symbols b is 2 and k is 3, as node numbers run up to 4.
    unsigned b = bit_length(n_ - 1);
    unsigned k = bit_length(2 * uint64_t(n_) - 2);
    out.put_variable(b);
    for (uint32_t v : pairs_) out.put_bits(v, k);
    for (uint32_t v : leaves_) out.put_bits(v, b);
}

void huffman_code::write_code(uint32_t symbol, bit_writer& out) const {
    if (symbol >= n_) throw std::out_of_range("VLHuffmanTree::setCode index overflow");
    for (bool bit : codes_[symbol]) out.put_bit(bit);
}

}  // namespace citywriter
