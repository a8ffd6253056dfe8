// Golden bytes of the column, index and table writers.
#include <gtest/gtest.h>

#include "tools/citywriter/column_writer.h"
#include "tools/citywriter/index_writer.h"
#include "tools/citywriter/key_directory_writer.h"
#include "tools/citywriter/table_writer.h"

using citywriter::bytes;
using citywriter::column;

namespace {

// Writes each word as four bytes, lowest first, the form of the directories below: {3, 0} becomes
// 03 00 00 00 00 00 00 00.
bytes le(std::initializer_list<uint32_t> words) {
    bytes out;
    for (uint32_t w : words) citywriter::put_u32le(out, w);
    return out;
}

TEST(IndexWriter, GroupGoldenBytes) {
    // After the key comes the byte length of the values, not their number: 2 and 5 take one byte
    // each and 300 takes two (81 2C), so the length is 4.
    EXPECT_EQ(citywriter::index_group(7, {2, 5, 300}), (bytes{0x07, 0x04, 0x02, 0x05, 0x81, 0x2C}));
    EXPECT_EQ(citywriter::index_group(1, {}), (bytes{0x01, 0x00}));
}

TEST(IndexWriter, BlocksStartAtGroupsAndEndAboveTheLastKey) {
    citywriter::index_writer w(2);
    // Keys arrive unsorted and 5 arrives twice; the output has ascending keys and ascending values
    // without repeats.
    w.add(7, {300, 2, 5, 5}).add(3, 1).add(9, 4);
    auto p = w.files();
    EXPECT_EQ(p.data,
              (bytes{0x03, 0x01, 0x01, 0x07, 0x04, 0x02, 0x05, 0x81, 0x2C, 0x09, 0x01, 0x04}));
    // Pairs of first key and data offset. Keys 3 and 7 fill the first block, key 9 starts the next
    // at offset 9, and the closing pair is the last key plus one with the data size, 12.
    EXPECT_EQ(p.xdir, le({3, 0, 9, 9, 10, 12}));
}

TEST(ColumnWriter, SeparateGroupedAndIndexedLayouts) {
    auto u = citywriter::column_files(column::unsigned_values("u", {5, 300, 1}, 2));
    EXPECT_EQ(u.data, (bytes{0x05, 0x81, 0x2C, 0x01}));
    // Pairs of first row and offset, with rows counted from 1. Rows 1 and 2 take 1 + 2 bytes, so
    // row 3 starts at offset 3; the closing pair is row 4 at offset 4.
    EXPECT_EQ(u.dir, le({1, 0, 3, 3, 4, 4}));
    EXPECT_TRUE(u.idir.empty());

    auto s = citywriter::column_files(column::signed_values("s", {-2}, 2));
    EXPECT_EQ(s.data, (bytes{0xFE, 0xFF, 0xFF, 0xFF}));

    // Runs restart at every block.
    auto g = citywriter::column_files(column::grouped_unsigned("g", {7, 7, 7, 9, 9}, 2));
    // Pairs of run length and value. The three sevens are split 2 + 1 by the block border after
    // row 2.
    EXPECT_EQ(g.data, (bytes{0x02, 0x07, 0x01, 0x07, 0x01, 0x09, 0x01, 0x09}));
    EXPECT_EQ(g.dir, le({1, 0, 3, 2, 5, 6, 6, 8}));

    auto f = citywriter::column_files(column::grouped_flags("f", {false, false, true}, 256));
    EXPECT_EQ(f.data, (bytes{0x02, 0x00, 0x01, 0x01}));

    // Indexed columns are cut only where the value changes.
    auto x = citywriter::column_files(column::indexed("x", {4, 4, 4, 6, 8, 8}, 2));
    EXPECT_EQ(x.data, (bytes{0x03, 0x04, 0x01, 0x06, 0x02, 0x08}));
    // The first block holds three rows although the block size is 2, because a run is never split:
    // the cut waits for row 4. Likewise the second block runs on to the end of the eights.
    EXPECT_EQ(x.dir, le({1, 0, 4, 2, 7, 6}));
    // The first value of each block, then the last value plus one: 4, 6 and 8 + 1.
    EXPECT_EQ(x.idir, le({4, 6, 9}));
    EXPECT_THROW(column::indexed("bad", {2, 1}), std::invalid_argument);
}

TEST(ColumnWriter, TextAndByteVectorsAreScrambled) {
    auto t = citywriter::column_files(column::text("t", {u"A", u""}, 256));
    // Before the XOR with 3C the bytes are 02 01 41 for "A" (two bytes follow, one character, its
    // code) and 00 for the empty text.
    EXPECT_EQ(t.data, (bytes{0x02 ^ 0x3C, 0x01 ^ 0x3C, 0x41 ^ 0x3C, 0x00 ^ 0x3C}));
    auto b = citywriter::column_files(column::byte_vectors("b", {{0x3C, 0x00}, {}}));
    EXPECT_EQ(b.data, (bytes{0x00, 0x3C}));
    // Byte vectors carry no length of their own. Each has a directory entry, and the next offset
    // minus its own is its size: 2 - 0 and 2 - 2.
    EXPECT_EQ(b.dir, le({1, 0, 2, 2, 3, 2}));
}

TEST(ColumnWriter, EmptyColumnHoldsOnlyTheEndMarker) {
    column c = column::text("t", {});
    c.first_row = 1;
    auto p = citywriter::column_files(c);
    EXPECT_TRUE(p.data.empty());
    EXPECT_EQ(p.dir, le({1, 0}));
    auto x = citywriter::column_files(column::indexed("x", {}));
    EXPECT_EQ(x.idir, le({0}));
}

}  // namespace
