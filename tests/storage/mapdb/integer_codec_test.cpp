// The "Integer" codec: classes, round trips, and the Part's decoding cases.
#include <random>

#include "mapdb_fixture.h"
#include "storage/mapdb/integer_compressor.h"

using namespace mapdb_test;
using citywriter::bit_writer;

// For positive deltas the rows follow the binary digits: four times the position of the top bit,
// plus the lowest bit, gives the class, and the bits between them are the extra. Negative rows add
// 2 to the class and work on the magnitude, less 2 when it is even.
TEST(IntegerClass, ThePartsTable) {
    struct row {
        int32_t delta;
        uint32_t cls;
        unsigned extra_bits;
        uint32_t extra;
    };
    // Take 100, binary 1100100. Its top bit is bit 6 and its lowest bit is 0, so the class is 24,
    // and the middle bits 10010 give 18 in five extra bits.
    const row rows[] = {
        {0, 0, 0, 0},       {1, 1, 0, 0},      {2, 4, 0, 0},
        {3, 5, 0, 0},       {4, 8, 1, 0},      {6, 8, 1, 1},
        {100, 24, 5, 18},   {-1, 3, 0, 0},     {-2, 2, 0, 0},
        {-3, 7, 0, 0},      {-5, 11, 1, 0},    {2147483647, 121, 29, 536870911},
        {INT32_MIN, 122, 29, 536870911},
    };
    for (const row& r : rows) {
        uint32_t extra;
        unsigned bits;
        EXPECT_EQ(citywriter::integer_class(r.delta, &extra, &bits), r.cls) << r.delta;
        EXPECT_EQ(bits, r.extra_bits) << r.delta;
        EXPECT_EQ(extra, r.extra) << r.delta;
    }
}

TEST(IntegerCodec, RoundTripsSeededValuesUnderEveryOption) {
    std::mt19937 rng(2024);
    // INT32_MAX followed by INT32_MIN is a step too large for 32 bits, so a coder working with
    // deltas has to wrap around and still land on the value.
    std::vector<std::optional<int32_t>> values = {0, INT32_MAX, INT32_MIN, std::nullopt, -1, 1};
    for (int i = 0; i < 3000; ++i) {
        switch (rng() % 4) {
            case 0: values.push_back(static_cast<int32_t>(rng())); break;
            case 1: values.push_back(static_cast<int32_t>(rng() % 100) - 50); break;
            case 2: values.push_back(values.back()); break;  // runs for the repeat flag
            default: values.push_back(std::nullopt);
        }
    }
    // Each bit of the mask switches one option, so the eight rounds cover all combinations. Mask
    // 5, for example, is repeat with a fixed base.
    for (int mask = 0; mask < 8; ++mask) {
        citywriter::integer_options o;
        o.repeat = mask & 1;
        o.direct = mask & 2;
        o.fixed_base = mask & 4;
        o.base = o.fixed_base ? -123456 : 0;
        decoded_block d(citywriter::encode_integer_block(values, o), "Integer");
        for (const auto& v : values) {
            bool is_null;
            int32_t got = d.next_int(&is_null);
            EXPECT_EQ(is_null, !v.has_value());
            if (v) {
                // Stops at the first mismatch, since values decoded as deltas from a wrong one
                // would fail as well.
                ASSERT_EQ(got, *v) << "options " << mask;
            }
        }
    }
}

TEST(IntegerCodec, DirectBlockHasACodeForEveryClass) {
    citywriter::integer_options o;
    o.direct = true;
    bytes block = citywriter::encode_integer_block(ints({5}), o);
    bits_over b(block);
    VLIntegerCompressor c;
    c.read_tables(b.reader);
    EXPECT_TRUE(c.direct);
    decoded_block d(block, "Integer");
    EXPECT_EQ(d.next_int(), 5);
}

namespace {

// A block of one-symbol-per-class tables made by hand: header bits, a code
// table whose leaves are the classes of the deltas (direct), then the values.
bytes hand_block(bool repeat, bool fixed, int32_t base, const std::vector<int32_t>& deltas,
                 bool first_repeat_bit = false) {
    // Equal weights for 124 symbols give each class from 0 to 123 a code, so any int32 delta can
    // be written.
    std::vector<uint64_t> w(124, 1);
    citywriter::huffman_code code(w);
    bit_writer out;
    out.put_bit(repeat);
    out.put_bit(true);  // direct
    out.put_bit(false);
    out.put_bit(fixed);
    out.put_variable(static_cast<uint32_t>(base));
    code.write_table(out);
    // This bit is a whole value of its own, coming before the first delta.
    if (first_repeat_bit) out.put_bit(true);
    for (int32_t v : deltas) {
        if (repeat) out.put_bit(false);
        uint32_t extra;
        unsigned bits;
        uint32_t c = citywriter::integer_class(v, &extra, &bits);
        // The code has to come before the extra bits, because the class tells the reader how many
        // follow.
        code.write_code(c, out);
        out.put_bits(extra, bits);
    }
    return out.finish();
}

}  // namespace

TEST(IntegerCodec, DeltasRunFromThePreviousValueOrTheFixedBase) {
    {
        // Each delta adds to the value before it: 5, then 5 - 2 = 3, then 3 + 0 = 3.
        decoded_block d(hand_block(false, false, 0, {5, -2, 0}), "Integer");
        EXPECT_EQ(d.next_int(), 5);
        EXPECT_EQ(d.next_int(), 3);
        EXPECT_EQ(d.next_int(), 3);
    }
    {
        // With a fixed base the second value is 1000 - 2 = 998, not 1005 - 2 = 1003.
        decoded_block d(hand_block(false, true, 1000, {5, -2}), "Integer");
        EXPECT_EQ(d.next_int(), 1005);
        EXPECT_EQ(d.next_int(), 998);
    }
}

TEST(IntegerCodec, ARepeatBitOnTheFirstValueYieldsZero) {
    // There is no earlier value to repeat, so the result is 0, and the delta 7 then counts from
    // that 0.
    decoded_block d(hand_block(true, false, 0, {7}, true), "Integer");
    EXPECT_EQ(d.next_int(), 0);
    EXPECT_EQ(d.next_int(), 7);
}

TEST(IntegerCodec, OnlyTheNullValueIsNull) {
    // The first number stands for null even when written as an ordinary value. Its neighbour and
    // zero are plain numbers.
    decoded_block d(citywriter::encode_integer_block(ints({-268435457, -268435456, 0})), "Integer");
    bool n;
    d.next_int(&n);
    EXPECT_TRUE(n);
    d.next_int(&n);
    EXPECT_FALSE(n);
    d.next_int(&n);
    EXPECT_FALSE(n);
}

TEST(IntegerCodec, SymbolsWithoutAClassAreRefused) {
    // Two symbols in the code table, one class in the class table.
    bit_writer out;
    // All four flags are clear. With the direct flag off, a class table has to follow the code
    // table.
    for (int i = 0; i < 4; ++i) out.put_bit(false);
    out.put_variable(0);
    citywriter::huffman_code({1, 1}).write_table(out);
    out.put_variable(1);
    out.put_variable(4);
    bits_over b(out.finish());
    VLIntegerCompressor c;
    EXPECT_EQ(error_of([&] { c.read_tables(b.reader); }), "Integer class out of range");
}

TEST(IntegerCodec, EmptyBlockStillHasACodeTable) {
    bytes block = citywriter::encode_integer_block({});
    bits_over b(block);
    VLIntegerCompressor c;
    EXPECT_NO_THROW(c.read_tables(b.reader));
}
