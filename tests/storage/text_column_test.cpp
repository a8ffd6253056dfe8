// Texts of a column decoded by the data reader: every length around the
// short-text path, every shape of high-byte runs, strings that end at block
// boundaries and at the end of the buffer, and damaged strings in the middle
// of a block.
#include <gtest/gtest.h>

#include "storage/column_service.h"
#include "storage/table_scan.h"
#include "storage/text_block_scan.h"
#include "storage/value_file.h"
#include "tests/storage/table_fixture.h"

using citywriter::bytes;
using citywriter::column;
using norv_test::error_of;
using norv_test::opened_table;
using NorvData::srv_field_separate_val_file;
using NorvData::srv_fld_data_file_gen;

namespace {

// Character i of a text of the given shape.
char16_t char_of(int shape, std::size_t i, std::size_t n) {
    switch (shape) {
        case 0:
            return char16_t(u'a' + i % 26);  // no high bytes
        case 1:
            return char16_t(0x0410 + i % 32);  // all Cyrillic
        case 2:
            return i % 2 ? char16_t(0x0430 + i) : char16_t(u'0');  // alternating runs
        case 3:
            return char16_t((i % 3 == 0 ? 0x0400 : i % 3 == 1 ? 0x0300 : 0x4E00) + i);
        case 4:
            return i + 1 == n ? char16_t(0x0451) : char16_t(u'x');  // last one high
        case 5:
            return i == 0 ? char16_t(0xFFFD) : char16_t(u' ' + i);  // first one high
        default:
            return char16_t(i < n / 2 ? 0x0401 : 0x00A0 + i);  // two long runs
    }
}

TEST(TextColumn, EveryLengthAndRunShapeDecodes) {
    std::vector<std::u16string> texts;
    for (int shape = 0; shape < 7; ++shape)
        for (std::size_t n = 1; n <= 40; ++n) {
            std::u16string t;
            for (std::size_t i = 0; i < n; ++i) t += char_of(shape, i, n);
            texts.push_back(t);
        }
    // Blocks of 5 and 64 rows put strings at block ends; windows of 1 and
    // 64 bytes put them at the end of the buffer.
    for (uint32_t block : {5u, 64u}) {
        opened_table t(citywriter::table_writer().add(column::text("name", texts, block)));
        srv_fld_data_file_gen svc(t.column("name"));
        for (uint32_t window : {1u, 64u, 65536u}) {
            NorvData::qit_table_scan scan;
            auto* name = scan.add_column<srv_field_separate_val_file<std::u16string>>(svc, window);
            uint32_t row = 1;
            for (bool ok = scan.seek(1); ok; ok = scan.skip(1), ++row)
                ASSERT_EQ(name->value_ref(), texts[row - 1])
                    << "row " << row << " block " << block << " window " << window;
            EXPECT_EQ(row, texts.size() + 1);
            // Passing over values without decoding them keeps the rows in step.
            ASSERT_TRUE(scan.seek(1));
            for (uint32_t r = 1; r + 3 <= texts.size(); r += 3) {
                ASSERT_TRUE(scan.skip(2));  // row r passed unread
                ASSERT_EQ(name->value_ref(), texts[r + 1]) << r + 2;
                ASSERT_TRUE(scan.skip(1));
            }
        }
    }
}

// The block reader gives every row's text as the row-by-row reader does:
// every shape and length, empty texts, texts longer than a one-byte length,
// blocks of one row and of many.
TEST(TextColumn, BlocksDecodeAsTheRowsDo) {
    std::vector<std::u16string> texts;
    for (int shape = 0; shape < 7; ++shape)
        for (std::size_t n : {0, 1, 2, 7, 8, 9, 15, 16, 17, 40, 127, 128, 300}) {
            std::u16string t;
            for (std::size_t i = 0; i < n; ++i) t += char_of(shape, i, n);
            texts.push_back(t);
        }
    for (uint32_t block : {1u, 5u, 64u, 100000u}) {
        opened_table t(citywriter::table_writer().add(column::text("name", texts, block)));
        srv_fld_data_file_gen svc(t.column("name"));
        NorvData::text_block_scan blocks(svc);
        NorvData::text_block b;
        std::size_t row = 0, count = 0;
        while (blocks.next(b)) {
            ++count;
            ASSERT_EQ(b.first_row, row + 1);
            for (uint32_t i = 0; i < b.rows(); ++i, ++row)
                ASSERT_EQ(b.text(i), texts[row]) << "row " << row + 1 << " block " << block;
        }
        EXPECT_EQ(row, texts.size());
        EXPECT_EQ(count, (texts.size() + block - 1) / block);
        EXPECT_FALSE(blocks.next(b));
    }
}

// The same with the forms mixed row by row (no high bytes, one or two runs,
// more runs, long and empty texts next to each other), as a column of
// Latin and Cyrillic names has them.
TEST(TextColumn, BlocksOfMixedFormsDecodeAsTheRowsDo) {
    const std::size_t lengths[] = {9, 0, 16, 3, 17, 1, 12, 40, 7, 128, 15, 2};
    std::vector<std::u16string> texts;
    for (std::size_t i = 0; i < 7 * std::size(lengths) * 3; ++i) {
        const int shape = int(i % 7);
        const std::size_t n = lengths[(i / 7 + i) % std::size(lengths)];
        std::u16string t;
        for (std::size_t j = 0; j < n; ++j) t += char_of(shape, j, n);
        texts.push_back(t);
    }
    // Texts of one form of high bytes with other characters, and of nearly
    // one form (another count, another run), among them.
    for (const char16_t* t : {u"Ленина 12", u"Гагары 34", u"Ленина 1", u"Мирные 56", u"Main 12",
                              u"Ленин 123", u"ЖЖЖЖЖЖ 99", u"Ленина 12"})
        for (int i = 0; i < 3; ++i) texts.insert(texts.begin() + 5 * (i + 1), t);
    for (uint32_t block : {3u, 64u, 100000u}) {
        opened_table t(citywriter::table_writer().add(column::text("name", texts, block)));
        srv_fld_data_file_gen svc(t.column("name"));
        NorvData::text_block_scan blocks(svc);
        NorvData::text_block b;
        std::size_t row = 0;
        while (blocks.next(b))
            for (uint32_t i = 0; i < b.rows(); ++i, ++row)
                ASSERT_EQ(b.text(i), texts[row]) << "row " << row + 1 << " block " << block;
        EXPECT_EQ(row, texts.size());
    }
}

// A block with two damaged rows is refused with the first one's error, as
// the row-by-row reader meets them.
TEST(TextColumn, ABlockWithTwoDamagedRowsFailsWithTheFirst) {
    using citywriter::block_directory_writer;
    struct {
        const char* what;
        std::vector<bytes> rows;
        const char* error;
    } cases[] = {
        {"bad run value, then a length past the block",
         {citywriter::packed_wstring(u"Ленина 1"), {0x06, 0x02, 'a', 'b', 0x01, 0x04, 0xFC},
          {0x50, 'x'}},
         "invalid compressed integral format"},
        {"run longer than the rest, then a bad length",
         {{0x06, 0x02, 'a', 'b', 0x01, 0x04, 0x03}, citywriter::packed_wstring(u"Main 1"),
          {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
         "invalid wide string format"},
        {"two texts of the short form's shape, both damaged",
         {{0x06, 0x02, 'a', 'b', 0x01, 0x04, 0x03}, citywriter::packed_wstring(u"Ленина 1"),
          {0x06, 0x02, 'a', 'b', 0x01, 0x04, 0xFC}},
         "invalid wide string format"},
        {"a length past the block after good rows",
         {citywriter::packed_wstring(u"Мира 5"), citywriter::packed_wstring(u"Oak 2"),
          {0x50, 'x'}},
         "read beyond EOF"},
    };
    citywriter::table_writer w;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        bytes data;
        for (const bytes& r : cases[i].rows) data.insert(data.end(), r.begin(), r.end());
        for (auto& x : data) x ^= 0x3C;
        bytes dir = citywriter::key_directory8(
            {{1, 0}}, uint32_t(cases[i].rows.size() + 1), uint32_t(data.size()));
        w.add_raw("c" + std::to_string(i),
                  block_directory_writer().add("data", std::move(data)).add("dir", dir).finish());
    }
    opened_table t(w);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        srv_fld_data_file_gen s(t.column("c" + std::to_string(i)));
        NorvData::text_block_scan blocks(s);
        NorvData::text_block b;
        EXPECT_EQ(error_of([&] { blocks.next(b); }), cases[i].error) << cases[i].what;
    }
}

TEST(TextColumn, DamagedShortStringsInsideABlockFail) {
    using citywriter::block_directory_writer;
    // The damaged string is row 1; a good row follows it in the same block,
    // so the reader decodes it straight from its buffer.
    auto col = [](bytes damaged) {
        bytes data = damaged;
        bytes good = citywriter::packed_wstring(u"ok");
        data.insert(data.end(), good.begin(), good.end());
        for (auto& x : data) x ^= 0x3C;
        bytes dir = citywriter::key_directory8({{1, 0}}, 3, uint32_t(data.size()));
        return block_directory_writer().add("data", std::move(data)).add("dir", dir).finish();
    };
    struct {
        const char* what;
        bytes text;
        const char* error;
    } cases[] = {
        {"no characters", {0x02, 0x00, 'a'}, "invalid wide string format"},
        {"more characters than bytes", {0x03, 0x05, 'a', 'b'}, "invalid wide string format"},
        {"empty high-byte table", {0x04, 0x02, 'a', 'b', 0x00}, "invalid wide string format"},
        {"table past the end", {0x04, 0x02, 'a', 'b', 0x05}, "invalid wide string format"},
        {"run longer than the rest",
         {0x06, 0x02, 'a', 'b', 0x01, 0x04, 0x03},
         "invalid wide string format"},
        {"bytes after the last run",
         {0x07, 0x02, 'a', 'b', 0x01, 0x04, 0x00, 'x'},
         "invalid wide string format"},
        {"runs that stop short", {0x06, 0x03, 'a', 'b', 'c', 0x01, 0x04}, "read beyond EOF"},
        {"bad run value",
         {0x06, 0x02, 'a', 'b', 0x01, 0x04, 0xFC},
         "invalid compressed integral format"},
    };
    citywriter::table_writer w;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        w.add_raw("c" + std::to_string(i), col(cases[i].text));
    opened_table t(w);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        srv_fld_data_file_gen s(t.column("c" + std::to_string(i)));
        srv_field_separate_val_file<std::u16string> f(s.open_data_file_8k());
        EXPECT_EQ(error_of([&] {
                      ASSERT_TRUE(f.seek(1));
                      f.value();
                  }),
                  cases[i].error)
            << cases[i].what;
        // The block reader refuses the block with the reader's own error.
        NorvData::text_block_scan blocks(s);
        NorvData::text_block b;
        EXPECT_EQ(error_of([&] { blocks.next(b); }), cases[i].error) << cases[i].what;
        // The good row after it still reads once the reader is positioned anew.
        srv_field_separate_val_file<std::u16string> g(s.open_data_file_8k());
        EXPECT_EQ(error_of([&] {
                      ASSERT_TRUE(g.seek(2));
                      EXPECT_EQ(g.value(), u"ok");
                  }),
                  "")
            << cases[i].what;
    }
}

TEST(TextColumn, ABlockClaimingMoreRowsThanBytesIsRefused) {
    using citywriter::block_directory_writer;
    // Two texts in three bytes, but the directory says the block holds a
    // hundred million rows: refused, without room made for them.
    bytes data = citywriter::packed_wstring(u"ok");
    data.push_back(0x00);
    for (auto& x : data) x ^= 0x3C;
    bytes dir = citywriter::key_directory8({{0, 0}}, 100000000, uint32_t(data.size()));
    citywriter::table_writer w;
    w.add_raw("c", block_directory_writer().add("data", std::move(data)).add("dir", dir).finish());
    opened_table t(w);
    srv_fld_data_file_gen s(t.column("c"));
    NorvData::text_block_scan blocks(s);
    NorvData::text_block b;
    EXPECT_EQ(error_of([&] { blocks.next(b); }), "data corrupted");
    EXPECT_LT(b.ends.capacity(), 1000u);
}

}  // namespace
