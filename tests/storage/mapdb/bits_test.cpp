// Bit streams, variable-length numbers and Huffman code tables.
#include <random>

#include "mapdb_fixture.h"
#include "storage/mapdb/huffman_tree.h"
#include "tools/citywriter/mapdb_huffman_writer.h"

using namespace mapdb_test;
using citywriter::bit_writer;

// Exercises the bit layer from the bottom up: fixed-width reads, variable-length numbers, then
// Huffman tables and codes. Most streams come from bit_writer and go back through the reader
// inside bits_over, so writer and reader must agree on bit order. A few tests pin exact bytes or
// hand-written tables, because a round trip alone would miss an error made the same way on both
// sides.
TEST(BitReader, TakesBitsLeastSignificantFirstAcrossBytes) {
    bits_over b({0xB4, 0x01});
    EXPECT_EQ(b.reader.read_bits(3), 4u);
    // The first read took the low 3 bits of 0xB4. This one takes its upper five, 0x16, and puts
    // the low two bits of 0x01 above them: 22 + 32 = 54.
    EXPECT_EQ(b.reader.read_bits(7), 0x36u);
    EXPECT_EQ(b.reader.read_bits(6), 0u);
    EXPECT_EQ(b.reader.read_bits(0), 0u);
}

TEST(BitReader, ReadingPastTheEndIsAnError) {
    bits_over b({0xFF});
    EXPECT_EQ(b.reader.read_bits(5), 31u);
    // Only 3 bits are left, so asking for 4 must fail rather than return a short value.
    EXPECT_EQ(error_of([&] { b.reader.read_bits(4); }), "Bit stream read past the end of the block");
}

TEST(BitReader, ReadsAcrossItsBufferPieces) {
    bit_writer w;
    std::mt19937 rng(7);
    std::vector<std::pair<uint32_t, unsigned>> values;
    while (w.bit_count() < 3 * 65536 * 8) {
        unsigned n = rng() % 33;
        // Shifting a 32-bit one by 32 is undefined, so the full width takes its own branch. A
        // width of 0 gives the mask 0 and the value 0.
        uint32_t v = n == 32 ? rng() : (rng() & ((1u << n) - 1));
        values.emplace_back(v, n);
        w.put_bits(v, n);
    }
    bits_over b(w.finish());
    for (auto [v, n] : values) ASSERT_EQ(b.reader.read_bits(n), v);
}

TEST(VariableNumber, GoldenBitsOf37) {
    // Chunk 5, continuation 1, chunk 1, continuation 0.
    bit_writer w;
    w.put_variable(37);
    EXPECT_EQ(w.bit_count(), 12u);
    // 37 is 5 + 1 * 32. The 5 fills bits 0 to 4, the continuation is bit 5 and the next chunk
    // starts at bit 6: 5 + 32 + 64 = 0x65.
    EXPECT_EQ(w.finish(), (bytes{0x65, 0x00}));
    bits_over b(w.finish());
    EXPECT_EQ(b.reader.read_variable(5), 37u);
}

TEST(VariableNumber, RoundTripsTheWholeRange) {
    bit_writer w;
    // The values sit on chunk borders: 31 fits one chunk, 32 needs two, 1024 needs three, and the
    // largest three need seven.
    std::vector<uint32_t> v = {0, 1, 31, 32, 1023, 1024, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (uint32_t x : v) w.put_variable(x);
    bits_over b(w.finish());
    for (uint32_t x : v) EXPECT_EQ(b.reader.read_variable(5), x);
}

TEST(VariableNumber, LongerThan32BitsIsAnError) {
    struct row {
        const char* what;
        std::vector<std::pair<uint32_t, unsigned>> bits;
    };
    // Seven chunks carry 35 bits. The first row asks for an eighth chunk, which is refused
    // although it is zero; in the second, the 4 in chunk seven lands on bit 32.
    const row rows[] = {
        {"eight chunks", {{31, 5}, {1, 1}, {31, 5}, {1, 1}, {31, 5}, {1, 1}, {31, 5}, {1, 1},
                          {31, 5}, {1, 1}, {31, 5}, {1, 1}, {3, 5}, {1, 1}, {0, 5}, {0, 1}}},
        {"seventh chunk above bit 31", {{0, 5}, {1, 1}, {0, 5}, {1, 1}, {0, 5}, {1, 1}, {0, 5},
                                        {1, 1}, {0, 5}, {1, 1}, {0, 5}, {1, 1}, {4, 5}, {0, 1}}},
    };
    for (const row& r : rows) {
        bit_writer w;
        for (auto [v, n] : r.bits) w.put_bits(v, n);
        bits_over b(w.finish());
        EXPECT_EQ(error_of([&] { b.reader.read_variable(5); }),
                  "Variable-length number longer than 32 bits")
            << r.what;
    }
}

namespace {

// A stored code table written bit by bit.
bytes table_bits(uint32_t n, uint32_t b, const std::vector<uint32_t>& pairs,
                 const std::vector<uint32_t>& leaves, const std::vector<int>& after = {}) {
    bit_writer w;
    w.put_variable(n);
    w.put_variable(b);
    // A tree of n leaves has 2n - 1 nodes, and pairs name nodes by index. Three symbols give 5, so
    // 3 bits a child. For n = 0 the subtraction wraps, which does no harm as no pairs are passed
    // then.
    unsigned k = citywriter::bit_length(2 * uint64_t(n) - 1);
    for (uint32_t p : pairs) w.put_bits(p, k);
    for (uint32_t l : leaves) w.put_bits(l, b);
    for (int bit : after) w.put_bit(bit);
    return w.finish();
}

}  // namespace

TEST(HuffmanTree, OneSymbolReadsNoBits) {
    bits_over b(table_bits(1, 1, {}, {1}));
    VLHuffmanTree t;
    t.load_table(b.reader);
    EXPECT_EQ(t.decode(b.reader), 1u);
    EXPECT_EQ(t.decode(b.reader), 1u);
}

// Nodes 0 and 1 are inner and nodes 2, 3 and 4 hold the leaves in order. Bit 1 leads from the root
// to node 2, which is 7; bits 0 0 go through node 1 to node 3, which is 8.
TEST(HuffmanTree, ThreeSymbolsFromThePartsExample) {
    // Pairs (1, 2) and (3, 4), leaves 7, 8, 9: 1 -> 7, 0 0 -> 8, 0 1 -> 9.
    bits_over b(table_bits(3, 4, {1, 2, 3, 4}, {7, 8, 9}, {1, 0, 0, 0, 1}));
    VLHuffmanTree t;
    t.load_table(b.reader);
    EXPECT_EQ(t.decode(b.reader), 7u);
    EXPECT_EQ(t.decode(b.reader), 8u);
    EXPECT_EQ(t.decode(b.reader), 9u);
}

TEST(HuffmanTree, CorruptTablesAreRefused) {
    struct row {
        const char* what;
        bytes stream;
    };
    // With three symbols the valid nodes are 0 to 4. A child of 0, or node 1 as its own child,
    // would make a loop that decoding might never leave.
    const row rows[] = {
        {"n = 0", table_bits(0, 1, {}, {})},
        {"b = 33", table_bits(2, 33, {}, {})},
        {"child points back to the root", table_bits(3, 2, {0, 2, 3, 4}, {0, 1, 2})},
        {"child points back to itself", table_bits(3, 2, {1, 2, 1, 4}, {0, 1, 2})},
        {"child out of range", table_bits(3, 2, {1, 5, 3, 4}, {0, 1, 2})},
    };
    for (const row& r : rows) {
        bits_over b(r.stream);
        VLHuffmanTree t;
        EXPECT_EQ(error_of([&] { t.load_table(b.reader); }),
                  "VLHuffmanTree::loadTable corrupted stream")
            << r.what;
    }
}

TEST(HuffmanCode, WriterTablesDecodeToTheirSymbols) {
    std::mt19937 rng(11);
    for (uint32_t n : {1u, 2u, 3u, 5u, 124u, 256u, 1000u}) {
        std::vector<uint64_t> w(n);
        // Weights may be zero or tie, yet the symbols below are drawn evenly, so a symbol of
        // weight 0 still needs a code.
        for (auto& x : w) x = rng() % 50;
        citywriter::huffman_code code(w);
        bit_writer out;
        code.write_table(out);
        std::vector<uint32_t> symbols;
        for (int i = 0; i < 2000; ++i) symbols.push_back(rng() % n);
        for (uint32_t s : symbols) code.write_code(s, out);
        // Table and codes share one stream: load_table must stop exactly at the table's last bit
        // or the first decode is already wrong.
        bits_over b(out.finish());
        VLHuffmanTree t;
        t.load_table(b.reader);
        ASSERT_EQ(t.symbol_count(), n);
        for (uint32_t s : symbols) ASSERT_EQ(t.decode(b.reader), s) << "n = " << n;
    }
}

TEST(HuffmanCode, HeavierSymbolsGetShorterCodes) {
    // Merging the light weights gives 2, then 3, and only the last merge takes in 100, which
    // leaves symbol 1 one step below the root.
    citywriter::huffman_code code({1, 100, 1, 1});
    EXPECT_EQ(code.code(1).size(), 1u);
    for (uint32_t s : {0u, 2u, 3u}) EXPECT_GE(code.code(s).size(), 2u);
}
