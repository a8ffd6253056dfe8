// Column services, data readers and value files over writer-made columns
// with many small blocks.
#include <gtest/gtest.h>

#include <random>

#include "storage/column_service.h"
#include "storage/value_file.h"
#include "tests/storage/table_fixture.h"

using citywriter::bytes;
using citywriter::column;
using NorvData::byte_vector;
using NorvData::data_file;
using NorvData::indexed_data_file;
using NorvData::srv_field_grouped_val_file;
using NorvData::srv_field_separate_val_file;
using NorvData::srv_fld_data_file_gen;
using NorvData::srv_ifld_data_file_gen;
using norv_test::error_of;
using norv_test::opened_table;

namespace {

// Builds the text for row index i: a word picked by i % 6, a space, then the digits of i with the
// lowest first. Index 120 gives "Ленина 021", and 0 gives just "Ленина " because the digit loop
// does not run. Keeping all digits makes the texts distinct, so a reader that lands on a wrong row
// cannot pass by luck.
std::u16string text_of_row(uint32_t i) {
    static const char16_t* words[] = {u"Ленина", u"Main", u"Мира", u"", u"Oak ёж", u"Заречье"};
    std::u16string s = words[i % 6];
    s += u' ';
    for (uint32_t v = i; v; v /= 10) s += char16_t(u'0' + v % 10);
    return s;
}

// Blocks hold seven rows, so 1000 rows make 142 full blocks and a last one of six. Rows count from
// 1 while the vector counts from 0, hence texts[r - 1] throughout.
TEST(Column, SeparateTextThroughManySmallBlocks) {
    std::vector<std::u16string> texts;
    for (uint32_t i = 0; i < 1000; ++i) texts.push_back(text_of_row(i));
    opened_table t(citywriter::table_writer().add(column::text("name", texts, 7)));
    srv_fld_data_file_gen svc(t.column("name"));
    EXPECT_EQ(svc.row_count(), 1000u);
    EXPECT_EQ(svc.first_key(), 1u);
    // Small windows make every kind of refill happen.
    for (uint32_t window : {1u, 64u, 8192u}) {
        srv_field_separate_val_file<std::u16string> f(svc.open_data_file(window));
        // Forward, every row.
        for (uint32_t r = 1; r <= 1000; ++r) {
            ASSERT_TRUE(f.seek(r)) << r;
            ASSERT_EQ(f.value(), texts[r - 1]) << r << " window " << window;
        }
        // Random seeks, back and forth.
        std::mt19937 rng(window);
        // The generator is seeded with the window size, so a failure repeats exactly, yet the
        // three windows get different orders of rows.
        for (int i = 0; i < 2000; ++i) {
            uint32_t r = 1 + rng() % 1000;
            ASSERT_TRUE(f.seek(r));
            ASSERT_EQ(f.value(), texts[r - 1]) << r;
        }
        // Skips of every length the scanners use.
        ASSERT_TRUE(f.seek(1));
        uint32_t r = 1;
        // The step runs 0 to 8 and wraps, 36 rows a cycle. From row 1, 27 cycles reach row 973,
        // steps 0 to 6 reach 994, and step 7 would land on 1001, so the loop ends inside the
        // column. Step 0 must succeed and stay on its row.
        for (uint32_t step = 0; r + step < 1001; step = (step + 1) % 9) {
            ASSERT_TRUE(f.scan_skip(step));
            r += step;
            ASSERT_EQ(f.current_row(), r);
            // Even steps leave the text unread, so the following skip starts from a row whose
            // value was not asked for; odd steps prove that the position is still right after
            // that.
            if (step % 2) {
                ASSERT_EQ(f.value(), texts[r - 1]);
            }
        }
        // Both ends are refused with false, not an exception, and a refused seek must leave the
        // file usable: row 1000 is still found right after, and one skip from it runs off the end.
        EXPECT_FALSE(f.seek(1001));
        EXPECT_FALSE(f.seek(0));
        EXPECT_TRUE(f.seek(1000));
        EXPECT_FALSE(f.skip(1));
    }
}

// Fixes the stored form as well as the round trip. A writer and a reader that shared the same
// mistake would still agree with each other, so the raw bytes are checked apart from the reader.
TEST(Column, TextDataIsScrambledAndDecodesToThePlainTexts) {
    std::vector<std::u16string> texts = {u"Abc", u"Ленина"};
    citywriter::column_parts parts = citywriter::column_files(column::text("name", texts));
    bytes plain = citywriter::packed_wstring(texts[0]);
    bytes more = citywriter::packed_wstring(texts[1]);
    plain.insert(plain.end(), more.begin(), more.end());
    // The sizes must match before the loop below indexes both arrays, which is why this one is an
    // ASSERT. It also shows that the two packed texts lie one after the other with nothing between
    // them.
    ASSERT_EQ(parts.data.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(parts.data[i], plain[i] ^ 0x3C) << i;
    opened_table t(citywriter::table_writer().add(column::text("name", texts)));
    srv_fld_data_file_gen svc(t.column("name"));
    srv_field_separate_val_file<std::u16string> f(svc.open_data_file_64k());
    // Row 2 comes first so that the reader has to get past a text it was not asked for, and then
    // go back to row 1.
    ASSERT_TRUE(f.seek(2));
    EXPECT_EQ(f.value(), u"Ленина");
    ASSERT_TRUE(f.seek(1));
    EXPECT_EQ(f.value(), u"Abc");
}

TEST(Column, SeparateNumbers) {
    std::vector<uint32_t> u;
    std::vector<int32_t> s;
    // Every third unsigned value lies just under the 32-bit maximum and the others are multiples
    // of 977, so large and small numbers are neighbours. Signed values alternate in sign: index 2
    // gives 2, index 3 gives -3000.
    for (uint32_t i = 0; i < 500; ++i) {
        u.push_back(i % 3 == 0 ? 0xFFFFFFFFu - i : i * 977u);
        s.push_back(i % 2 ? -int32_t(i) * 1000 : int32_t(i));
    }
    // The extremes replace the first two generated values, so rows 1 and 2 check both limits of
    // the signed range.
    s[0] = INT32_MIN;
    s[1] = INT32_MAX;
    opened_table t(citywriter::table_writer()
                       .add(column::unsigned_values("u", u, 5))
                       .add(column::signed_values("s", s, 11)));
    // The blocks hold 5 and 11 rows, so the same row number falls at different places in the
    // blocks of the two columns.
    srv_fld_data_file_gen us(t.column("u")), ss(t.column("s"));
    srv_field_separate_val_file<uint32_t> fu(us.open_data_file(16));
    srv_field_separate_val_file<int32_t> fs(ss.open_data_file(16));
    // The order mixes a step back by one (250 to 249), a long jump back (500 to 7), neighbouring
    // rows and short jumps forward.
    for (uint32_t r : {1u, 2u, 3u, 250u, 249u, 500u, 7u, 8u, 9u, 12u, 499u}) {
        ASSERT_TRUE(fu.seek(r));
        EXPECT_EQ(fu.value(), u[r - 1]) << r;
        ASSERT_TRUE(fs.seek(r));
        EXPECT_EQ(fs.value(), s[r - 1]) << r;
    }
    EXPECT_FALSE(fu.seek(501));
}

TEST(Column, GroupedRunsAcrossBlocks) {
    // Runs longer than a block, runs cut by block boundaries, single rows.
    std::vector<uint32_t> v;
    // The 143 rows are forty of 7, three of 9, then 0 to 24 four times each. With six rows to a
    // block, the 9s take rows 41 to 43 and are cut after row 42.
    for (uint32_t i = 0; i < 40; ++i) v.push_back(7);
    for (uint32_t i = 0; i < 3; ++i) v.push_back(9);
    for (uint32_t i = 0; i < 100; ++i) v.push_back(i / 4);
    opened_table t(citywriter::table_writer().add(column::grouped_unsigned("g", v, 6)));
    srv_fld_data_file_gen svc(t.column("g"));
    srv_field_grouped_val_file<uint32_t> f(svc.open_data_file(32));
    for (uint32_t r = 1; r <= v.size(); ++r) {
        ASSERT_TRUE(f.seek(r));
        ASSERT_EQ(f.value(), v[r - 1]) << r;
        // Rows left in the run stop at the run's end or the block's.
        uint32_t block_end = ((r - 1) / 6 + 1) * 6;
        // As v counts from 0, v[end] is the row after end. At row 41 the block ends at 42, so end
        // stops there though row 43 is also a 9, and two rows are left in the run.
        uint32_t end = r;
        while (end < v.size() && end < block_end && v[end] == v[r - 1]) ++end;
        ASSERT_EQ(f.run_left(), end - r + 1) << r;
    }
    std::mt19937 rng(3);
    for (int i = 0; i < 500; ++i) {
        uint32_t r = 1 + rng() % v.size();
        ASSERT_TRUE(f.seek(r));
        ASSERT_EQ(f.value(), v[r - 1]);
        // A skip of up to 19 rows can cross four block ends, as from row 6 to row 25. Zero must
        // keep the row.
        uint32_t n = rng() % 20;
        if (r + n <= v.size()) {
            ASSERT_TRUE(f.scan_skip(n));
            ASSERT_EQ(f.current_row(), r + n);
            ASSERT_EQ(f.value(), v[r + n - 1]);
        } else {
            // A skip past row 143 has to report failure. The next round begins with a seek of its
            // own, so nothing here relies on where the failed skip left the file.
            ASSERT_FALSE(f.scan_skip(n));
        }
    }
}

TEST(Column, GroupedRunsOfSevenAndNine) {
    opened_table t(
        citywriter::table_writer().add(column::grouped_unsigned("g", {7, 7, 7, 9, 9}, 256)));
    srv_fld_data_file_gen svc(t.column("g"));
    srv_field_grouped_val_file<uint32_t> f(svc.open_data_file_8k());
    ASSERT_TRUE(f.seek(2));
    EXPECT_EQ(f.value(), 7u);
    EXPECT_EQ(f.run_left(), 2u);
    // Row 2 has two rows left in its run, itself included, so skipping exactly that many lands on
    // row 4, the first 9.
    ASSERT_TRUE(f.skip(2));
    EXPECT_EQ(f.value(), 9u);
    // This goes back from the second run to the first. The position is noted only afterwards, so
    // the comparison covers the move from row 3 to row 2 alone.
    ASSERT_TRUE(f.seek(3));
    uint32_t pos = f.reader().position();
    ASSERT_TRUE(f.seek(2));  // back inside the run: nothing read
    EXPECT_EQ(f.reader().position(), pos);
    EXPECT_EQ(f.value(), 7u);
    EXPECT_EQ(f.run_left(), 2u);
}

TEST(Column, GroupedFlagsAndTexts) {
    std::vector<bool> flags(1500, false);
    // Rows 1001, 1004 and so on are true. The 1000 false rows before them fill the first block
    // exactly, so the run and the block end together.
    for (uint32_t i = 1000; i < 1500; i += 3) flags[i] = true;
    std::vector<std::u16string> texts;
    // The first 100 rows share one text. After that the text changes when i / 7 does, giving runs
    // of up to seven rows, which the 13-row blocks cut at varying places.
    for (uint32_t i = 0; i < 300; ++i) texts.push_back(i < 100 ? u"Ы" : text_of_row(i / 7));
    opened_table t(citywriter::table_writer()
                       .add(column::grouped_flags("f", flags, 1000))
                       .add(column::grouped_text("t", texts, 13)));
    srv_fld_data_file_gen fs(t.column("f")), ts(t.column("t"));
    srv_field_grouped_val_file<bool> f(fs.open_data_file_8k());
    ASSERT_TRUE(f.seek(1));
    EXPECT_FALSE(f.value());
    EXPECT_EQ(f.run_left(), 1000u);
    // Skipping the whole of run_left must step into the next block and read its first run: row 1
    // plus 1000 is row 1001.
    ASSERT_TRUE(f.scan_skip(f.run_left()));
    EXPECT_EQ(f.current_row(), 1001u);
    EXPECT_TRUE(f.value());
    srv_field_grouped_val_file<std::u16string> g(ts.open_data_file(16));
    // Reading from the last row to the first makes each seek after the first go backwards, inside
    // a run, to an earlier run or to an earlier block. The unsigned counter stops at 0 before it
    // could wrap.
    for (uint32_t r = 300; r >= 1; --r) {
        ASSERT_TRUE(g.seek(r));
        ASSERT_EQ(g.value(), texts[r - 1]) << r;
    }
}

TEST(Column, ByteVectorsIncludingEmptyOnesAtTheEnd) {
    // Empty vectors are rows like the others, both between filled ones and as the last two, where
    // no bytes of later rows follow. The 5000-byte vector puts a long value in front of them.
    std::vector<bytes> blobs = {{1, 2, 3}, {}, {4}, bytes(5000, 0xAB), {}, {}};
    opened_table t(citywriter::table_writer().add(column::byte_vectors("pic", blobs)));
    srv_fld_data_file_gen svc(t.column("pic"));
    srv_field_separate_val_file<byte_vector> f(svc.open_data_file_8k());
    for (uint32_t r : {1u, 2u, 3u, 4u, 5u, 6u, 2u, 6u, 1u}) {
        ASSERT_TRUE(f.seek(r)) << r;
        EXPECT_EQ(f.value(), blobs[r - 1]) << r;
    }
    ASSERT_TRUE(f.seek(1));
    // Three rows on from row 1 is row 4, past an empty vector and a one-byte one.
    ASSERT_TRUE(f.skip(3));
    EXPECT_EQ(f.value(), blobs[3]);
    EXPECT_FALSE(f.seek(7));
    EXPECT_FALSE(f.seek(0));
}

TEST(Column, EmptyColumn) {
    opened_table t(citywriter::table_writer()
                       .add(column::text("t", {}))
                       .add(column::grouped_unsigned("g", {}))
                       .add(column::byte_vectors("b", {})));
    for (const char* name : {"t", "g", "b"}) {
        srv_fld_data_file_gen svc(t.column(name));
        EXPECT_EQ(svc.row_count(), 0u);
    }
    srv_fld_data_file_gen ts(t.column("t")), gs(t.column("g")), bs(t.column("b"));
    srv_field_separate_val_file<std::u16string> a(ts.open_data_file_8k());
    srv_field_grouped_val_file<uint32_t> b(gs.open_data_file_8k());
    srv_field_separate_val_file<byte_vector> c(bs.open_data_file_8k());
    // No row number is valid in an empty column, including 1, which is the first row elsewhere,
    // and the largest 32-bit value, where adding one would wrap.
    for (uint32_t r : {0u, 1u, 2u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(a.seek(r));
        EXPECT_FALSE(b.seek(r));
        EXPECT_FALSE(c.seek(r));
    }
}

TEST(Column, RowsOutsideTheColumn) {
    column c = column::unsigned_values("u", {10, 20, 30}, 2);
    // Row numbers start at the column's first row, not at 1: the three values are rows 100 to 102,
    // in blocks starting at 100 and 102.
    c.first_row = 100;
    opened_table t(citywriter::table_writer().add(c));
    srv_fld_data_file_gen svc(t.column("u"));
    srv_field_separate_val_file<uint32_t> f(svc.open_data_file_8k());
    EXPECT_FALSE(f.seek(99));
    EXPECT_FALSE(f.seek(103));
    EXPECT_FALSE(f.seek(0xFFFFFFFFu));
    ASSERT_TRUE(f.seek(102));
    EXPECT_EQ(f.value(), 30u);
    ASSERT_TRUE(f.seek(100));
    EXPECT_EQ(f.value(), 10u);
    data_file d = svc.open_data_file_8k();
    // A result above the requested row means that no block holds it. For the largest 32-bit row
    // that needs a result wider than 32 bits.
    EXPECT_GT(d.find_entry(99), 99u);
    EXPECT_GT(d.find_entry(0xFFFFFFFFu), 0xFFFFFFFFull);
    // Within the column the result is the first row of the block holding the row, so 101 gives
    // 100, while 102 starts its own block.
    EXPECT_EQ(d.find_entry(101), 100u);
    EXPECT_EQ(d.find_entry(102), 102u);
}

TEST(Column, SeekValueOnIndexedColumns) {
    // Values with gaps; long runs force cuts only where the value changes.
    std::vector<uint32_t> v;
    // Values are 2k, repeated k % 7 + 1 times, without multiples of 5 for k. They rise from 2 to
    // 398; odd numbers and multiples of 10 are missing.
    for (uint32_t k = 1; k <= 200; ++k)
        if (k % 5 != 0)
            for (uint32_t i = 0; i < k % 7 + 1; ++i) v.push_back(k * 2);
    opened_table t(citywriter::table_writer()
                       .add(column::indexed("fk", v, 4))
                       .add(column::indexed_separate("sep", v, 4)));
    srv_ifld_data_file_gen svc(t.column("fk")), sep(t.column("sep"));
    srv_field_grouped_val_file<uint32_t, indexed_data_file> f(svc.open_data_file(64));
    srv_field_separate_val_file<uint32_t, indexed_data_file> s(sep.open_data_file(64));
    // The expected answer by plain search: the row of the first value not below x, or 0 for none.
    // For x = 10 it is row 15, the first 12, after 2 + 3 + 4 + 5 rows of smaller values.
    auto first_at_least = [&](uint32_t x) -> uint32_t {
        for (uint32_t i = 0; i < v.size(); ++i)
            if (v[i] >= x) return i + 1;
        return 0;
    };
    std::mt19937 rng(5);
    for (int i = 0; i < 1500; ++i) {
        // The first 500 rounds go upwards through every number, including the gaps and those above
        // 398, which must not be found. The rest jump about at random.
        uint32_t x = i < 500 ? i : rng() % 420;
        uint32_t want = first_at_least(x);
        bool found = f.seek_value(x);
        ASSERT_EQ(found, want != 0) << x;
        if (!found) continue;
        ASSERT_EQ(f.current_row(), want) << x;
        ASSERT_EQ(f.value(), v[want - 1]) << x;
        // The separate form reuses its row when it already holds the value.
        ASSERT_EQ(s.seek_value(x), true) << x;
        ASSERT_EQ(s.value(), v[want - 1]) << x;
        ASSERT_GE(s.current_row(), want) << x;
        // The separate form may stand on a later row of the same value, so the values are compared
        // instead of the row numbers.
        ASSERT_EQ(v[s.current_row() - 1], v[want - 1]) << x;
    }
}

TEST(Column, DamagedColumnsFailCleanly) {
    using citywriter::block_directory_writer;
    auto section = [](bytes dir, bytes data) {
        return block_directory_writer().add("data", std::move(data)).add("dir", std::move(dir)).finish();
    };
    // Each entry pairs a block's first row with its offset in the data; end is the row number just
    // after the last row.
    auto dir8 = [](std::vector<citywriter::key_entry> e, uint32_t end) {
        return citywriter::key_directory8(e, end, 0);
    };
    bytes data = {0x01, 0x02, 0x03};
    // Each case breaks one rule and keeps the rest valid. Thus {2, 4} points past three bytes of
    // data, while the column without data still has a valid directory holding nothing but its end
    // marker.
    struct {
        const char* what;
        bytes column;
        const char* error;
    } cases[] = {
        {"dir of 12 bytes", section(bytes(12, 0), data), "invalid directory size"},
        {"dir of 0 bytes", block_directory_writer().add("dir", {}).add("data", data).finish(),
         "invalid directory size"},
        {"keys out of order", section(dir8({{1, 0}, {5, 1}, {3, 2}}, 9), data),
         "invalid directory order"},
        {"end marker below a key", section(dir8({{1, 0}, {5, 1}}, 4), data),
         "invalid directory order"},
        {"offset past data", section(dir8({{1, 0}, {2, 4}}, 3), data), "invalid directory offset"},
        {"offsets out of order", section(dir8({{1, 2}, {2, 1}}, 3), data),
         "invalid directory offset"},
        {"no dir", block_directory_writer().add("data", data).finish(), "unavailable part requested"},
        {"no data", block_directory_writer().add("dir", dir8({}, 1)).finish(),
         "unavailable part requested"},
    };
    for (const auto& c : cases) {
        opened_table t(citywriter::table_writer().add_raw("c", c.column));
        // Making the service is enough to get the error; no data file is opened and no row is
        // asked for.
        EXPECT_EQ(error_of([&] { srv_fld_data_file_gen svc(t.column("c")); }), c.error) << c.what;
    }
    // An indexed column needs an "idir" with one entry per "dir" entry.
    opened_table t(citywriter::table_writer()
                       .add_raw("no_idir", section(dir8({{1, 0}}, 2), {1, 5}))
                       .add_raw("short_idir", block_directory_writer()
                                                  .add("data", {1, 5})
                                                  .add("dir", dir8({{1, 0}}, 2))
                                                  .add("idir", citywriter::key_directory4({}, 6))
                                                  .finish()));
    EXPECT_EQ(error_of([&] { srv_ifld_data_file_gen s(t.column("no_idir")); }),
              "unavailable part requested");
    // The "idir" here has no entry for the one block that "dir" lists, so the two directories
    // disagree in length.
    EXPECT_EQ(error_of([&] { srv_ifld_data_file_gen s(t.column("short_idir")); }),
              "invalid directory size");
}

TEST(Column, DamagedValuesFailWithoutReadingOutside) {
    using citywriter::block_directory_writer;
    auto col = [](bytes data, uint32_t rows) {
        // The directory is valid, one block from row 1, so that only the values are at fault. It
        // is built before data is moved from, since it needs the size.
        bytes dir = citywriter::key_directory8({{1, 0}}, 1 + rows, uint32_t(data.size()));
        return block_directory_writer().add("data", std::move(data)).add("dir", dir).finish();
    };
    // Text is stored XORed with 0x3C, so the bytes written plainly in the cases below go through
    // the same step to reach the reader as intended.
    auto scr = [](bytes b) {
        for (auto& x : b) x ^= 0x3C;
        return b;
    };
    opened_table t(citywriter::table_writer()
                       .add_raw("long_text", col(scr({0x05, 0x01, 'a'}), 1))
                       .add_raw("huge_text", col(scr({0xEF, 0xFF, 0xFF, 0xFF}), 1))
                       .add_raw("bad_uint", col({0xFC}, 1))
                       .add_raw("short_signed", col({1, 2}, 1))
                       .add_raw("zero_run", col({0x00, 0x05}, 3))
                       .add_raw("short_runs", col({0x01, 0x05}, 3)));
    auto text_value = [&](const char* name) {
        srv_fld_data_file_gen s(t.column(name));
        srv_field_separate_val_file<std::u16string> f(s.open_data_file_8k());
        // The error may come from the seek or from the value; the test accepts either, as both run
        // inside error_of.
        f.seek(1);
        f.value();
    };
    EXPECT_EQ(error_of([&] { text_value("long_text"); }), "read beyond EOF");
    EXPECT_EQ(error_of([&] { text_value("huge_text"); }), "read beyond EOF");
    EXPECT_EQ(error_of([&] {
                  srv_fld_data_file_gen s(t.column("bad_uint"));
                  srv_field_separate_val_file<uint32_t> f(s.open_data_file_8k());
                  f.seek(1);
                  f.value();
              }),
              "invalid compressed integral format");
    EXPECT_EQ(error_of([&] {
                  srv_fld_data_file_gen s(t.column("short_signed"));
                  srv_field_separate_val_file<int32_t> f(s.open_data_file_8k());
                  f.seek(1);
                  f.value();
              }),
              "read beyond EOF");
    EXPECT_EQ(error_of([&] {
                  srv_fld_data_file_gen s(t.column("zero_run"));
                  srv_field_grouped_val_file<uint32_t> f(s.open_data_file_8k());
                  // The seek alone must fail here. A run of no rows brings it no nearer to row 2,
                  // so it has to be reported instead of being stepped over.
                  f.seek(2);
              }),
              "data corrupted");
    EXPECT_EQ(error_of([&] {
                  srv_fld_data_file_gen s(t.column("short_runs"));
                  srv_field_grouped_val_file<uint32_t> f(s.open_data_file_8k());
                  // The directory promises three rows but the data ends after a shorter run, so
                  // looking for row 3 runs out of bytes.
                  f.seek(3);
              }),
              "read beyond EOF");
}

}  // namespace
