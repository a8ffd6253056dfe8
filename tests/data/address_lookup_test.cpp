// Lookups by name: city, street and house as a user types them; address
// texts of map objects.
#include <gtest/gtest.h>

#include "data/address_lookup.h"
#include "tests/data/city_fixture.h"
#include "tools/citywriter/packed_writer.h"

using citywriter::u16;

namespace {

TEST(AddressLookup, CityByName) {
    data_test::city_file file(data_test::small_city());
    // An empty name means the city with index 0, and -1 means not found, so 0 must not be read as
    // failure. Matching ignores case in Cyrillic and Latin, but needs the whole name: the first
    // letters of the city with index 3 are not enough.
    struct {
        const char* name;
        int32_t id;
    } cases[] = {{"", 0},         {"новоград", 0}, {"НОВОГРАД", 0}, {"Заречье", 1},
                 {"oakFIELD", 2}, {"Сосн", -1},    {"Нигде", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(NorvData::city_id_by_name(file.base(), u16(c.name)), c.id) << c.name;
    EXPECT_EQ(NorvData::FindCityIndex(file.base(), u16("Сосновка")), 3);

    // Without the city section only the main city can still be resolved: its name gives 0 as
    // before, while the others become unknown.
    data_test::city_file without(data_test::small_city(),
                                 [](data_test::named_sections& s) { data_test::drop(s, "city"); });
    EXPECT_EQ(NorvData::city_id_by_name(without.base(), u16("Заречье")), -1);
    EXPECT_EQ(NorvData::city_id_by_name(without.base(), u16("Новоград")), 0);
}

TEST(AddressLookup, StreetByName) {
    data_test::city_file file(data_test::small_city());
    // Here 0 means no street, unlike the city lookup, where 0 is a valid index. The city is part
    // of the match: a street is found only under its own city, and an empty city stands for the
    // main one.
    struct {
        const char* city;
        const char* street;
        uint32_t id;
    } cases[] = {
        {"", "ленина", 1},         {"Новоград", "Main street", 3},
        {"Заречье", "Садовая", 5}, {"Заречье", "2-я Садовая", 0},  // not on the map
        {"Заречье", "Садов", 0},  // the search accepts it, the exact test does not
        {"", "Садовая", 0},       // its record names a city
        {"", "Заречье", 4},       // named like its city: the record names none
        {"Заречье", "заречье", 4}, {"Нигде", "Ленина", 0},
        {"Oakfield", "Ленина", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NorvData::street_id_by_name(file.base(), u16(c.city), u16(c.street)), c.id)
            << c.city << " / " << c.street;
}

TEST(AddressLookup, HouseByNames) {
    data_test::city_file file(data_test::small_city());
    // The house number must match as a whole, ignoring case. The search by text alone would accept
    // more, since it matches anywhere in the number, so an exact comparison has to follow it. An
    // empty number therefore finds nothing, although as a search text it matches every house.
    struct {
        const char* city;
        const char* street;
        const char* house;
        uint32_t id;
    } cases[] = {
        {"", "Ленина", "1", 1}, {"", "Ленина", "10", 2},         {"", "Ленина", "1А", 4},
        {"", "Ленина", "2", 0},  // "21" only partly matches
        {"", "Ленина", "", 0},  {"Заречье", "Садовая", "7", 11}, {"", "Нет такой", "1", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            NorvData::address_id_by_names(file.base(), u16(c.city), u16(c.street), u16(c.house)),
            c.id)
            << c.street << " " << c.house;
    // With the street id known, the name steps are skipped and only the number is looked up within
    // street 7.
    EXPECT_EQ(NorvData::FindAddressElement(file.tables(), 7, u"3"), 15u);
    // This street belongs to Oakfield, so the empty city does not reach it. Naming the city does,
    // whatever the case of the street name.
    EXPECT_EQ(NorvData::FindStreetByName(file.base(), u"", u"Elm Road"), 0u);
    EXPECT_EQ(NorvData::FindStreetByName(file.base(), u"Oakfield", u"elm road"), 7u);
}

TEST(AddressLookup, AddressTextOfAMapObject) {
    data_test::city_file file(data_test::small_city());
    // The function takes the object id by pointer, so the ids need to be variables.
    uint32_t building = 110, garden = 106, nothing = 4242;
    // The texts follow the priority order of the addresses, elements 5, 6 and 3, with the given
    // separator between them but not after the last. The non-breaking space keeps a house number
    // on the line of its street.
    EXPECT_EQ(NorvData::map_object_address_text(&file.tables(), &building, u"; ", nullptr),
              u16("проспект Мира,&nbsp;2; проспект Мира,&nbsp;4/2; Ленина,&nbsp;21"));
    // An address outside the main city gets the city name in front.
    EXPECT_EQ(NorvData::map_object_address_text(&file.tables(), &garden, u"; ", nullptr),
              u16("Заречье, Садовая,&nbsp;5"));
    EXPECT_EQ(NorvData::map_object_address_text(&file.tables(), &nothing, u"; ", nullptr), u"");
    // Written as try and catch because EXPECT_THROW alone would check the type but not the
    // message. ADD_FAILURE reports the case where nothing is thrown.
    try {
        NorvData::map_object_address_text(nullptr, &building, u"; ", nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "");
    }
    // The id pointer is required as much as the tables pointer.
    EXPECT_THROW(NorvData::map_object_address_text(&file.tables(), nullptr, u"; ", nullptr),
                 std::runtime_error);
    // A file without the address table is ordinary data, not misuse, so the result is an empty
    // text and no exception.
    data_test::city_file without(data_test::small_city(), [](data_test::named_sections& s) {
        data_test::drop(s, "address_elem");
    });
    EXPECT_EQ(NorvData::map_object_address_text(&without.tables(), &building, u"; ", nullptr), u"");
}

}  // namespace

namespace {

TEST(AddressLookup, NamesTheObjectModelCalls) {
    data_test::city_file file(data_test::small_city());
    EXPECT_EQ(NorvData::city_index_by_name(file.base(), u16("ЗАРЕЧЬЕ")), 1);
    EXPECT_EQ(NorvData::city_index_by_name(file.base(), u16("новоград")), 0);
    EXPECT_EQ(NorvData::city_index_by_name(file.base(), u"Atlantis"), -1);

    // Returns the complete record instead of an id, so the caller can format it without another
    // read. Any step that fails, be it city, street or house, gives null.
    auto a = NorvData::find_address_elem(file.base(), u16("Заречье"), u16("Садовая"), u"7");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->address_id, 11u);
    EXPECT_EQ(a->building, u"7");
    EXPECT_EQ(a->street.street_name, u16("Садовая"));
    // House 2 matches only part of 21, so this lookup fails just as address_id_by_names does.
    EXPECT_EQ(NorvData::find_address_elem(file.base(), u"", u16("Ленина"), u"2"), nullptr);
    EXPECT_EQ(NorvData::find_address_elem(file.base(), u"Nowhere", u16("Ленина"), u"1"), nullptr);
    EXPECT_EQ(NorvData::find_address_elem(file.base(), u"", u16("Нет такой"), u"1"), nullptr);
}

TEST(AddressLookup, FormatAddressHtmlOfTheAddressQuerysRecord) {
    data_test::city_file file(data_test::small_city());
    auto q = file.tables().get<NorvData::tbl_address_elem>()->new_query_address();
    EXPECT_EQ(NorvData::FormatAddressHtml(*q->read(11)), u16("Заречье, Садовая,&nbsp;7"));
    EXPECT_EQ(NorvData::FormatAddressHtml(*q->read(1)), u16("Ленина,&nbsp;1"));
    // A record filled by hand brings in characters that are special in HTML, to show that each
    // part is escaped while the separators stay markup.
    NorvData::tbl_address_elem::address_full_name r;
    r.street.city_name = u"A&B";
    r.street.street_name = u"<Main>";
    // Without a house number the text ends after the street, with no comma or space left over.
    EXPECT_EQ(NorvData::FormatAddressHtml(r), u"A&amp;B, &lt;Main&gt;");
    r.building = u"1\"a";
    EXPECT_EQ(NorvData::FormatAddressHtml(r), u"A&amp;B, &lt;Main&gt;,&nbsp;1&quot;a");
    r.street.street_name.clear();
    // Once the street name is empty the city is left out as well, and only the number remains.
    EXPECT_EQ(NorvData::FormatAddressHtml(r), u"1&quot;a");
}

}  // namespace
