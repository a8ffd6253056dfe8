// Streets and cities: records, display texts, searches, lookups by map object.
#include <gtest/gtest.h>

#include "data/geography_indexes.h"
#include "data/tbl_street.h"
#include "tests/data/city_fixture.h"
#include "tools/citywriter/packed_writer.h"

using citywriter::u16;
using NorvData::tbl_street;
using street = tbl_street::street_full_name;

namespace {

// Reads streets by number, searches them by text and city, and looks them up by map object, on a
// small city of eight streets. The Streets fixture owns the city file; found runs one of the
// searches and collects its records, and ids_of reduces them to numbers for comparison. Two
// further tests drop a section from the file to see what the table answers without its cities or
// its map index. A record with street number 0 and empty names means that nothing was found.
std::vector<uint32_t> ids_of(const std::vector<street>& v) {
    std::vector<uint32_t> out;
    for (const auto& s : v) out.push_back(s.street_id);
    return out;
}

TEST(StreetRecord, TextsJoinTheNamesThatExist) {
    struct {
        const char* street;
        const char* city;
        const char* text;
        const char* list_text;
    } cases[] = {
        {"Садовая", "Заречье", "Заречье, Садовая", "Садовая (Заречье)"},
        {"Садовая", "", "Садовая", "Садовая"},
        {"", "Заречье", "Заречье", "Заречье"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        // Both numbers are 1 in each case, even where a name is empty, so the texts depend on the
        // names alone. The separator and the brackets appear only when both names exist.
        street s{1, u16(c.street), 1, u16(c.city)};
        EXPECT_EQ(s.text(), u16(c.text)) << c.text;
        EXPECT_EQ(s.list_text(), u16(c.list_text)) << c.list_text;
    }
}

class Streets : public ::testing::Test {
protected:
    // Blocks of 3 rows, so that runs and searches cross block boundaries.
    Streets() : file_(data_test::small_city(), {}, {3, 2}) {}
    // A function that returns a value cannot use ASSERT_NE, which returns without one, so the
    // check is an EXPECT.
    tbl_street& table() {
        auto* t = file_.tables().get<tbl_street>();
        EXPECT_NE(t, nullptr);
        return *t;
    }
    // The searches share one signature, so a member pointer selects which one to run. Records are
    // copied in the callback and therefore stay valid after the search; the converted text is a
    // temporary that lives until the call returns.
    std::vector<street> found(uint32_t (tbl_street::*search)(const tbl_street::street_callback&,
                                                             std::u16string_view, uint32_t) const,
                              const char* text, uint32_t city) {
        std::vector<street> out;
        (table().*search)(
            [&](const street& s) {
                out.push_back(s);
                return true;
            },
            u16(text), city);
        return out;
    }
    data_test::city_file file_;
};

TEST_F(Streets, ReadBuildsTheRecordWithTheCityNameRule) {
    auto q = table().new_query_street_name();
    struct {
        uint32_t id;
        const char* street;
        uint32_t city_id;
        const char* city;
    } cases[] = {
        {1, "Ленина", 0, ""},
        {4, "заречье", 1, ""},  // named like its city: the city name
                                // is dropped
        {5, "Садовая", 1, "Заречье"},
        {7, "Elm Road", 2, "Oakfield"},
        {8, "", 3, "Сосновка"},
    };
    // Dropping the city name leaves the city number alone: street 4 keeps city 1 with an empty
    // name. Street 8 is the reverse case, with no name of its own but a city name.
    for (const auto& c : cases) {
        const street& s = q->read(c.id);
        EXPECT_EQ(s.street_id, c.id);
        EXPECT_EQ(s.street_name, u16(c.street));
        EXPECT_EQ(s.city_id, c.city_id);
        EXPECT_EQ(s.city_name, u16(c.city)) << c.id;
    }
    // 0 and 9 lie just outside the eight streets and 1000 far beyond them. The same query has just
    // read street 8, so its city name must not remain in the empty record.
    for (uint32_t absent : {0u, 9u, 1000u}) {
        const street& s = q->read(absent);
        EXPECT_EQ(s.street_id, 0u);
        EXPECT_TRUE(s.street_name.empty());
        EXPECT_TRUE(s.city_name.empty());
    }
    // Reading backwards works as well as forwards.
    EXPECT_EQ(q->read(7).street_name, u"Elm Road");
    // Goes from street 7 back to 2, so the query must be able to leave its current position in
    // either direction.
    EXPECT_EQ(q->read(2).street_name, u16("проспект Мира"));
}

TEST_F(Streets, SearchesFilterByFlagTextAndCity) {
    using ids = std::vector<uint32_t>;
    // The three searches differ by flag: streets 6 and 8 are missing on the map, 3 and 8 in the
    // directory, and search_all returns them all.
    EXPECT_EQ(ids_of(found(&tbl_street::search_all, "", tbl_street::any_city)),
              (ids{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ids_of(found(&tbl_street::search_on_map, "", tbl_street::any_city)),
              (ids{1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(ids_of(found(&tbl_street::search_in_directory, "", tbl_street::any_city)),
              (ids{1, 2, 4, 5, 6, 7}));
    EXPECT_EQ(ids_of(found(&tbl_street::search_all, "САДОВ", tbl_street::any_city)), (ids{5, 6}));
    EXPECT_EQ(ids_of(found(&tbl_street::search_all, "", 1)), (ids{4, 5, 6}));
    // City 0 selects the streets that have no city, which is not the same as any_city.
    EXPECT_EQ(ids_of(found(&tbl_street::search_all, "", 0)), (ids{1, 2, 3}));
    // Flag, text and city must hold together. City 1 has streets 4, 5 and 6, but 6 is not on the
    // map.
    EXPECT_EQ(ids_of(found(&tbl_street::search_on_map, "а", 1)), (ids{4, 5}));
    EXPECT_EQ(ids_of(found(&tbl_street::search_all, "нет такой", tbl_street::any_city)), ids{});
    // The records are those read() gives.
    auto all = found(&tbl_street::search_all, "", tbl_street::any_city);
    // Positions in the vector start at 0, so all[4] is street 5 and all[3] is street 4, the one
    // named like its city.
    EXPECT_EQ(all[4].city_name, u16("Заречье"));
    EXPECT_TRUE(all[3].city_name.empty());
}

TEST_F(Streets, ACallbackThatStopsAtOnceCountsOne) {
    uint32_t calls = 0;
    // The street that makes the callback return false is counted, so the result equals the number
    // of calls, not of accepted streets.
    uint32_t n = table().search_all(
        [&](const street&) {
            ++calls;
            return false;
        },
        u"", tbl_street::any_city);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(calls, 1u);
    // The braces make an empty std::function, and calling one throws this exception, which the
    // search lets through to its caller.
    EXPECT_THROW(table().search_all({}, u"", tbl_street::any_city), std::bad_function_call);
}

TEST_F(Streets, StreetsOfAMapObject) {
    // Map object 13 belongs to streets 2 and 3. The single lookup gives the first of them, the
    // list gives both in order.
    EXPECT_EQ(table().street_of_map_oid(13).street_id, 2u);  // the first of two
    EXPECT_EQ(ids_of(table().streets_by_map_oid(13)), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(table().street_of_map_oid(15).street_name, u16("Садовая"));
    EXPECT_EQ(table().street_of_map_oid(15).city_name, u16("Заречье"));
    // An unknown object gives the empty record here and an empty list below.
    EXPECT_EQ(table().street_of_map_oid(99).street_id, 0u);
    EXPECT_TRUE(table().streets_by_map_oid(99).empty());
}

TEST(StreetsWithout, CitiesTableDegradesToNoCity) {
    data_test::city_file file(data_test::small_city(),
                              [](data_test::named_sections& s) { data_test::drop(s, "city"); });
    // The street table must still open without the city section.
    auto* t = file.tables().get<tbl_street>();
    ASSERT_NE(t, nullptr);
    auto q = t->new_query_street_name();
    const street& s = q->read(5);
    // With the cities present, street 5 reports city 1. Here the number is cleared along with the
    // name.
    EXPECT_EQ(s.city_id, 0u);
    EXPECT_TRUE(s.city_name.empty());
    // The city argument has no effect: streets of every city pass.
    uint32_t n = t->search_all([](const street&) { return true; }, u"", 1);
    // With the cities present, the same argument would leave only streets 4, 5 and 6.
    EXPECT_EQ(n, 8u);
}

TEST(StreetsWithout, MapToStreetGivesEmptyRecords) {
    data_test::city_file file(data_test::small_city(), [](data_test::named_sections& s) {
        data_test::drop(s, "map_to_street");
    });
    auto* t = file.tables().get<tbl_street>();
    ASSERT_NE(t, nullptr);
    // With the index present, object 13 leads to streets 2 and 3, so the empty answers here come
    // from the dropped section.
    EXPECT_EQ(t->street_of_map_oid(13).street_id, 0u);
    EXPECT_TRUE(t->streets_by_map_oid(13).empty());
}

}  // namespace
