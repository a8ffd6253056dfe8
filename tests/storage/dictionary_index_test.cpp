// Dictionaries and indexes read from writer-made sections, and the table
// cache's answer for damaged ones.
#include <gtest/gtest.h>

#include "storage/dictionary.h"
#include "storage/index.h"
#include "storage/table_cache.h"
#include "tests/storage/table_fixture.h"
#include "tools/citywriter/index_writer.h"

using citywriter::bytes;
using namespace NorvData;
using norv_test::error_of;
using norv_test::opened_table;

namespace {

// find_all() answers null for a key without rows; turning that into an empty list lets a test
// compare both cases the same way.
std::vector<uint32_t> rows_under(const srv_idx_impl& index, uint32_t key) {
    auto rows = index.find_all(key);
    return rows ? *rows : std::vector<uint32_t>{};
}

TEST(Dictionary, NamesByRowAndByText) {
    // Indexes 3, 13 and so on up to 93 get a numbered name. Rows count from 1, so these are rows
    // 4, 14 and on to 94.
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < 100; ++i)
        names.push_back(i % 10 == 3 ? u"Красная Горка " + std::u16string(1, u'0' + i / 10)
                                    : u"Oakfield");
    opened_table t(citywriter::dictionary_section(names, 6));
    srv_dictionary_impl d(t.table);
    EXPECT_EQ(d.size(), 100u);
    EXPECT_EQ(d.name(4), names[3]);
    EXPECT_EQ(d.name(100), names[99]);
    EXPECT_EQ(d.name(0), u"");
    EXPECT_EQ(d.name(101), u"");
    auto q = d.create_query();
    // Repeats, a neighbour and a far row in both directions are asked of one query object, so
    // state kept between calls must not leak into an answer.
    for (uint32_t r : {4u, 5u, 4u, 94u, 4u}) EXPECT_EQ(q->name(r), names[r - 1]);
    EXPECT_EQ(q->name(0), u"");
    EXPECT_EQ(q->name(101), u"");  // the end key

    std::vector<uint32_t> seen;
    // The filter ignores case and matches part of a name: the stored text goes on with a space and
    // a digit. The return value counts callback calls, not rows looked at.
    uint32_t calls = d.for_each(
        [&](uint32_t row, const std::u16string& name) {
            EXPECT_EQ(name, names[row - 1]);
            seen.push_back(row);
            return true;
        },
        u"красная ГОРКА");
    std::vector<uint32_t> want;
    for (uint32_t r = 4; r <= 100; r += 10) want.push_back(r);
    EXPECT_EQ(seen, want);
    EXPECT_EQ(calls, want.size());
    // A false from the callback ends the walk, and that last call is still counted.
    EXPECT_EQ(d.for_each([](uint32_t, const std::u16string&) { return false; }), 1u);
    EXPECT_EQ(d.for_each([](uint32_t, const std::u16string&) { return true; }), 100u);
    EXPECT_EQ(d.for_each([](uint32_t, const std::u16string&) { return true; }, u"нет такого"), 0u);
    EXPECT_EQ(error_of([&] { d.for_each(srv_dictionary_impl::callback()); }),
              "call to empty boost::function");
}

TEST(Dictionary, EmptyAndMapDictionaries) {
    opened_table empty(citywriter::dictionary_section({}));
    srv_dictionary_impl d(empty.table);
    EXPECT_EQ(d.size(), 0u);
    EXPECT_EQ(d.for_each([](uint32_t, const std::u16string&) { return true; }), 0u);
    EXPECT_EQ(d.name(1), u"");

    opened_table map(citywriter::dictionary_section({u"Центральный", u"Заречный"}, 1, {100, 200}));
    srv_map_dictionary_impl m(map.table);
    EXPECT_EQ(m.name(2), u"Заречный");
    srv_field_separate_val_file<uint32_t> oid(m.map_oid_service().open_data_file_8k());
    ASSERT_TRUE(oid.seek(2));
    EXPECT_EQ(oid.value(), 200u);
    // A map dictionary needs one more column than a plain one, which opened this same section
    // without complaint.
    EXPECT_EQ(error_of([&] { srv_map_dictionary_impl x(empty.table); }),
              "unavailable part requested");
    opened_table none(citywriter::table_writer().add(citywriter::column::text("title", {u"x"})));
    EXPECT_EQ(error_of([&] { srv_dictionary_impl x(none.table); }), "unavailable part requested");
}

TEST(Index, GroupOfKeySevenAndAbsentKeys) {
    citywriter::index_writer w;
    // With key 7 alone in the index, 6 falls before the first group and 8 after the last.
    w.add(7, {2, 5, 300});
    opened_table t(w.finish());
    srv_idx_impl index(t.table);
    EXPECT_EQ(index.count(7), 3u);
    EXPECT_EQ(rows_under(index, 7), (std::vector<uint32_t>{2, 5, 300}));
    EXPECT_EQ(index.count(6), 0u);
    EXPECT_EQ(index.find_all(6), nullptr);
    EXPECT_EQ(index.find_all(8), nullptr);
    EXPECT_EQ(index.find_all(0xFFFFFFFFu), nullptr);
}

TEST(Index, ManyBlocksSeekAscendingAndRandomWithOneCursor) {
    citywriter::index_writer w(3);
    std::map<uint32_t, std::vector<uint32_t>> want;
    // The keys come out as 2, 5, 7 and then every fourth number, 11, 15 up to 1999, which leaves
    // gaps to seek into. Key 5 gets five rows, 50, 1050, 2050, 3050 and 4050, and key 7 just row
    // 70.
    for (uint32_t k = 2; k < 2000; k += 1 + k % 4) {
        std::vector<uint32_t> rows;
        for (uint32_t i = 0; i < k % 6; ++i) rows.push_back(k * 10 + i * 1000);
        w.add(k, rows);
        want[k] = rows;
    }
    opened_table t(w.finish());
    srv_idx_impl index(t.table);
    // Compares a seek and a full walk of the group with the map; an absent key is expected to give
    // no rows. On a match seek() already stands on the first row, so current_row() is read before
    // next().
    auto check = [&](idx_cursor& c, uint32_t k) {
        auto it = want.find(k);
        std::vector<uint32_t> expect = it == want.end() ? std::vector<uint32_t>{} : it->second;
        std::vector<uint32_t> got;
        if (c.seek(k)) {
            got.push_back(c.current_row());
            while (c.next()) got.push_back(c.current_row());
        }
        ASSERT_EQ(got, expect) << k;
    };
    auto c = index.open_cursor();
    for (uint32_t k = 0; k < 2010; ++k) check(*c, k);
    // Ascending with a half-read group, skipping keys, then going back.
    auto d = index.open_cursor();
    for (uint32_t k = 1; k < 2010; k += 7) {
        // Takes at most two rows and leaves the rest of the group unread; the next seek must find
        // its key without being thrown off by the remaining bytes.
        if (d->seek(k)) d->next();
        if (k % 3 == 0) check(*d, k + 1);
    }
    for (uint32_t k : {1999u, 5u, 5u, 6u, 1000u, 3u, 1998u, 2u}) check(*d, k);
    EXPECT_EQ(index.count(2005), 0u);
}

TEST(Index, EmptyGroupsAndEmptyIndex) {
    citywriter::index_writer w(2);
    // A key stored with no rows is answered like one that is not stored: null from find_all() and
    // 0 from count().
    w.add(3, std::vector<uint32_t>{}).add(4, {9}).add(5, std::vector<uint32_t>{});
    opened_table t(w.finish());
    srv_idx_impl index(t.table);
    EXPECT_EQ(index.find_all(3), nullptr);
    EXPECT_EQ(index.count(3), 0u);
    EXPECT_EQ(rows_under(index, 4), (std::vector<uint32_t>{9}));
    EXPECT_EQ(index.find_all(5), nullptr);
    opened_table e(citywriter::index_writer().finish());
    srv_idx_impl empty(e.table);
    EXPECT_EQ(empty.count(0), 0u);
    EXPECT_EQ(empty.count(1), 0u);
}

// An index section with one block at offset 0 over the given data bytes.
bytes raw_index(bytes data, uint32_t first_key, uint32_t end_key) {
    // The block covers keys from first_key up to but not including end_key, which lets a caller
    // make the directory disagree with the groups in the data.
    bytes xdir = citywriter::key_directory8({{first_key, 0}}, end_key, uint32_t(data.size()));
    return citywriter::block_directory_writer().add("data", data).add("xdir", xdir).finish();
}

TEST(Index, DamagedIndexDataFailsCleanly) {
    // Two blocks: [7: 2 5] [9: 1]; the first group claims more than its block.
    bytes two = {0x07, 0x03, 0x02, 0x05, 0x09, 0x01, 0x01};
    bytes xdir = citywriter::key_directory8({{7, 0}, {9, 4}}, 10, uint32_t(two.size()));
    opened_table t(
        citywriter::table_writer()
            .add_raw(
                "overrun",
                citywriter::block_directory_writer().add("data", two).add("xdir", xdir).finish())
            .add_raw("row_past_group", raw_index({0x07, 0x02, 0x02, 0x81, 0x2C}, 7, 8))
            .add_raw("past_data", raw_index({0x07, 0x09, 0x02}, 7, 8))
            .add_raw("end_key_far", raw_index({0x07, 0x01, 0x02}, 7, 1000))
            .add_raw("no_xdir", citywriter::block_directory_writer()
                                    .add("data", bytes{1})
                                    .add("dir", citywriter::key_directory8({}, 0, 0))
                                    .finish()));
    srv_idx_impl overrun(t.column("overrun"));
    EXPECT_EQ(error_of([&] { overrun.count(7); }), "data corrupted");
    // One damaged block does not spoil the index: key 9 is in the next block and still reads.
    EXPECT_EQ(overrun.count(9), 1u);
    // Length 2 covers 02 and 81, but 81 2C is one packed number, 300, whose second byte falls
    // outside the group.
    srv_idx_impl past_group(t.column("row_past_group"));
    EXPECT_EQ(error_of([&] { past_group.find_all(7); }), "data corrupted");
    srv_idx_impl past_data(t.column("past_data"));
    EXPECT_EQ(error_of([&] { past_data.count(7); }), "data corrupted");
    srv_idx_impl far(t.column("end_key_far"));
    EXPECT_EQ(far.count(7), 1u);
    EXPECT_EQ(far.count(500), 0u);  // beyond the last group, below the end key
    EXPECT_EQ(error_of([&] { srv_idx_impl x(t.column("no_xdir")); }), "unavailable part requested");
}

struct idx_test : srv_idx_impl {
    static constexpr const char* section_name = "map_to_test";
    using srv_idx_impl::srv_idx_impl;
};
struct dict_test : srv_dictionary_impl {
    static constexpr const char* section_name = "test_dict";
    using srv_dictionary_impl::srv_dictionary_impl;
};

TEST(TableCache, DamagedSectionsAreAbsentTables) {
    // Neither section suits either reader: this one has no name column and an all-zero xdir, the
    // next has a name column whose directory keys run backwards, 1 then 0, and no xdir. Both are
    // therefore tried under both section names.
    bytes bad_dir = citywriter::block_directory_writer()
                        .add("data", bytes{})
                        .add("xdir", bytes(12, 0))
                        .finish();
    bytes bad_names =
        citywriter::table_writer()
            .add_raw("name", citywriter::block_directory_writer()
                                 .add("data", bytes{1})
                                 .add("dir", citywriter::key_directory8({{1, 0}, {0, 0}}, 2, 1))
                                 .finish())
            .finish();
    for (const bytes& section : {bad_dir, bad_names}) {
        bytes data = citywriter::block_directory_writer()
                         .add("map_to_test", section)
                         .add("test_dict", section)
                         .finish();
        opened_table t(data);
        table_cache cache(t.view);
        EXPECT_EQ(cache.get<idx_test>(), nullptr);
        EXPECT_EQ(cache.get<dict_test>(), nullptr);
        // exists() is true although get() gave null: it does not tell whether the table can be
        // opened, so a caller still has to test the pointer.
        EXPECT_TRUE(cache.exists<idx_test>());
    }
    citywriter::index_writer w;
    w.add(1, 2);
    bytes good = citywriter::block_directory_writer()
                     .add("map_to_test", w.finish())
                     .add("test_dict", citywriter::dictionary_section({u"a"}))
                     .finish();
    opened_table t(good);
    table_cache cache(t.view);
    ASSERT_NE(cache.get<idx_test>(), nullptr);
    EXPECT_EQ(cache.get<idx_test>()->count(1), 1u);
    ASSERT_NE(cache.get<dict_test>(), nullptr);
    EXPECT_EQ(cache.get<dict_test>()->name(1), u"a");
}

}  // namespace
