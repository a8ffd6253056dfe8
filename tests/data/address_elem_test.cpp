// Address elements: records, lists by map object, coordinates, house search.
#include <gtest/gtest.h>

#include "data/geography_indexes.h"
#include "data/tbl_address_elem.h"
#include "tests/data/city_fixture.h"
#include "tools/citywriter/packed_writer.h"
#include "tools/citywriter/table_writer.h"

using citywriter::bytes;
using citywriter::u16;
using NorvData::tbl_address_elem;

namespace {

using ids = std::vector<uint32_t>;

// Reduces a list to its ids in list order, so that one EXPECT_EQ checks both membership and
// sorting.
ids ids_of(const tbl_address_elem::address_list& list) {
    ids out;
    for (const auto& a : list) out.push_back(a.address_id);
    return out;
}

// GoogleTest builds a new fixture object for every TEST_F, so each test works on its own freshly
// written small city. The plain TESTs below build their own file because they change the model or
// its sections.
class Addresses : public ::testing::Test {
protected:
    Addresses() : file_(data_test::small_city(), {}, {3, 2}) {}
    // Fetches the table from the file's cache at each call; the cache hands out the same object
    // every time. The check is an EXPECT because the ASSERT macros return without a value and so
    // cannot stand in a function that returns a reference.
    tbl_address_elem& table() {
        auto* t = file_.tables().get<tbl_address_elem>();
        EXPECT_NE(t, nullptr);
        return *t;
    }
    // Takes the search as a member pointer, so search_all, search_on_map and search_in_directory
    // share one collector. The pairs keep the order in which the search reports them.
    std::vector<std::pair<uint32_t, std::u16string>> houses(
        uint32_t (tbl_address_elem::*search)(const tbl_address_elem::house_callback&, uint32_t,
                                             std::u16string_view) const,
        uint32_t street, const char* text) {
        std::vector<std::pair<uint32_t, std::u16string>> out;
        (table().*search)(
            [&](uint32_t id, const std::u16string& number) {
                out.emplace_back(id, number);
                // True asks for the next match. Returning false would end the search after the
                // first house, as the last check of HouseSearchWithinAStreet shows.
                return true;
            },
            street, u16(text));
        return out;
    }
    // Drops the house numbers from the result of houses(), for tests that compare only which
    // elements match and in what order.
    ids house_ids(uint32_t (tbl_address_elem::*search)(const tbl_address_elem::house_callback&,
                                                       uint32_t, std::u16string_view) const,
                  uint32_t street, const char* text) {
        ids out;
        for (const auto& h : houses(search, street, text)) out.push_back(h.first);
        return out;
    }
    data_test::city_file file_;
};

TEST_F(Addresses, ReadGivesTheFullRecord) {
    auto q = table().new_query_address();
    auto a = q->read(3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->address_id, 3u);
    EXPECT_EQ(a->building, u"21");
    EXPECT_EQ(a->priority, 2u);
    // The record carries its street resolved to id and name, so a caller needs no second lookup in
    // the street table.
    EXPECT_EQ(a->street.street_id, 1u);
    EXPECT_EQ(a->street.street_name, u16("Ленина"));
    auto b = q->read(10);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->street.city_name, u16("Заречье"));
    // Ids start at 1 and end at the table size, 15. The two reads just outside that range, 0 and
    // 16, give null instead of a record.
    EXPECT_EQ(q->read(0), nullptr);
    EXPECT_EQ(q->read(16), nullptr);
    EXPECT_EQ(table().size(), 15u);
}

TEST_F(Addresses, ListsOfAMapObjectAreSortedByPriority) {
    auto q = table().new_query_addresses();
    ASSERT_NE(q, nullptr);
    // Stored under 110 in the order 3 (priority 2), 5 (0), 6 (1).
    EXPECT_EQ(ids_of(q->read(110)), (ids{5, 6, 3}));
    EXPECT_EQ(ids_of(q->read(101)), (ids{1}));
    // An object without addresses gives an empty list, so callers can iterate over the result
    // without a test first.
    EXPECT_TRUE(q->read(4242).empty());
    // The table's own shortcut has to agree with the query object, in content and in order.
    EXPECT_EQ(ids_of(table().addresses_at_map_oid(110)), (ids{5, 6, 3}));
    // Of the same building: every address of the object, itself included.
    EXPECT_EQ(ids_of(table().addresses_of_same_building(6)), (ids{5, 6, 3}));
    // An element without map object: exactly itself.
    EXPECT_EQ(ids_of(table().addresses_of_same_building(7)), (ids{7}));
    // An id beyond the table gives an empty list. That differs from element 7 above, which exists
    // and therefore yields itself.
    EXPECT_TRUE(table().addresses_of_same_building(99).empty());
}

TEST(AddressLists, EqualPrioritiesKeepIndexOrderInLongLists) {
    // 40 addresses of one building, priorities 1, 0, 1, 0, ...: the sort is
    // stable at every length (an unstable sort reorders equal priorities
    // once a list passes its insertion-sort threshold).
    auto m = data_test::small_city();
    // Row ids are positions counted from 1, so the first appended row gets the old count plus one.
    // The small city has 15 addresses, which makes it 16.
    uint32_t first = static_cast<uint32_t>(m.addresses.size()) + 1;
    for (int i = 0; i < 40; ++i) {
        citywriter::city_model::address_row a;
        a.street = 7;
        // One letter per row, from A for i = 0 to h for i = 39, keeps the 40 numbers distinct.
        a.building = u"корп. " + std::u16string(1, char16_t(u'A' + i));
        // Even i gives priority 1 and odd i gives 0, so the sort has to pull apart two interleaved
        // groups of 20.
        a.priority = uint32_t(1 - i % 2);
        a.map_oid = 130;
        a.x = 1300, a.y = -1300;
        m.addresses.push_back(a);
    }
    data_test::city_file file(m);
    auto* t = file.tables().get<tbl_address_elem>();
    ASSERT_NE(t, nullptr);
    ids want;
    // Priority 0 comes first, which is the odd i, then priority 1 with the even i, each group in
    // rising id order. With first = 16 that is 17, 19, ... 55 followed by 16, 18, ... 54.
    for (uint32_t i = 1; i < 40; i += 2) want.push_back(first + i);
    for (uint32_t i = 0; i < 40; i += 2) want.push_back(first + i);
    EXPECT_EQ(ids_of(t->addresses_at_map_oid(130)), want);
    // Asking through a member of the building, here the one with i = 7, must give the same list as
    // asking by map object.
    EXPECT_EQ(ids_of(t->addresses_of_same_building(first + 7)), want);
}

// The query holds a current element: map_oid(id) moves it, and has_point(), map_x() and map_y()
// then answer for that element. Their results therefore depend on the call just before them.
TEST_F(Addresses, MapObjectsAndPoints) {
    auto q = table().new_query_mapoid();
    EXPECT_EQ(q->map_oid(1), 101u);
    EXPECT_TRUE(q->has_point());
    EXPECT_EQ(q->map_x(), 1010);
    EXPECT_EQ(q->map_y(), -1010);
    // Moving to an element without map object must also discard the point of element 1; otherwise
    // map_x() would still be 1010 here.
    EXPECT_EQ(q->map_oid(7), 0u);  // no map object
    EXPECT_FALSE(q->has_point());
    EXPECT_EQ(q->map_x(), 0);
    // Element 2 has a map object, so the missing point after id 0 below is a result of that call
    // and not a leftover of element 7.
    EXPECT_EQ(q->map_oid(2), 102u);
    EXPECT_EQ(q->map_oid(0), 0u);
    EXPECT_FALSE(q->has_point());
    EXPECT_EQ(q->map_oid(99), 0u);
    // The table answers the same question without a query object, with 0 both for an element
    // without object and for an unknown id.
    EXPECT_EQ(table().map_oid_of(5), 110u);
    EXPECT_EQ(table().map_oid_of(7), 0u);
    EXPECT_EQ(table().map_oid_of(99), 0u);
    EXPECT_TRUE(table().is_in_directory(14));
    EXPECT_FALSE(table().is_in_directory(15));
    // An id out of range counts as not in the directory and raises no error.
    EXPECT_FALSE(table().is_in_directory(99));
}

TEST_F(Addresses, CoordinateScanVisitsElementsWithObjects) {
    auto all = table().new_query_mapcoord_scan(false);
    ASSERT_NE(all, nullptr);
    ids rows;
    // Both first() and next() report whether they stand on a row, so a scan that finds nothing
    // never enters the body.
    for (bool ok = all->first(); ok; ok = all->next()) {
        rows.push_back(all->row());
        EXPECT_NE(all->map_oid(), 0u);
        // These addresses lie at ten times their object id, with y negated: object 110 is at
        // (1100, -1100). Coordinates taken from a neighbouring row would show up here.
        EXPECT_EQ(all->map_x(), int32_t(all->map_oid()) * 10);
        EXPECT_EQ(all->map_y(), -int32_t(all->map_oid()) * 10);
    }
    // Row 7 is skipped because it has no map object.
    EXPECT_EQ(rows, (ids{1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15}));
    // The argument true narrows the scan to directory elements, so row 15 drops out as well, in
    // line with is_in_directory(15) above.
    auto dir = table().new_query_mapcoord_scan(true);
    rows.clear();
    for (bool ok = dir->first(); ok; ok = dir->next()) rows.push_back(dir->row());
    EXPECT_EQ(rows, (ids{1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14}));
}

TEST_F(Addresses, HouseSearchWithinAStreet) {
    using A = Addresses;
    // An empty text matches every house of the street.
    EXPECT_EQ(house_ids(&tbl_address_elem::search_all, 1, ""), (ids{1, 2, 3, 4}));
    // The text matches anywhere in the number: 1, 10, 21 and 1а alike.
    EXPECT_EQ(house_ids(&tbl_address_elem::search_all, 1, "1"), (ids{1, 2, 3, 4}));
    // The letter is typed in upper case and still finds the lower-case number, so case is ignored
    // for Cyrillic too. The other three numbers lack the letter.
    EXPECT_EQ(house_ids(&tbl_address_elem::search_all, 1, "1А"), (ids{4}));
    // Element 7 is absent from this list, being the one without a map object.
    EXPECT_EQ(house_ids(&tbl_address_elem::search_on_map, 2, ""), (ids{5, 6, 8}));
    // Street 7 also has element 15, but that one is not in the directory.
    EXPECT_EQ(house_ids(&tbl_address_elem::search_in_directory, 7, ""), (ids{14}));
    EXPECT_EQ(house_ids(&tbl_address_elem::search_all, 3, ""), ids{});  // no rows
    EXPECT_EQ(house_ids(&tbl_address_elem::search_all, 8, ""), ids{});
    // An unknown street and street 0 both yield no calls instead of an error.
    EXPECT_EQ(house_ids(&tbl_address_elem::search_all, 99, ""), ids{});
    EXPECT_EQ(house_ids(&tbl_address_elem::search_all, 0, ""), ids{});
    auto h = houses(&tbl_address_elem::search_all, 2, "/");
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].second, u"4/2");
    ids dir;
    // The return value is the number of callback calls, so it must match the length of the
    // collected list.
    uint32_t n = table().for_each_in_directory(
        [&](uint32_t id) {
            dir.push_back(id);
            return true;
        },
        7);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(dir, (ids{14}));
    // The call that asks to stop is counted too, hence 1 and not 0.
    uint32_t stops =
        table().search_all([](uint32_t, const std::u16string&) { return false; }, 5, u"");
    EXPECT_EQ(stops, 1u);
    (void)sizeof(A);
}

TEST(AddressesWithout, OneCoordinateColumnMeansNoCoordinates) {
    auto m = data_test::small_city();
    // The callback edits the named sections before the file is put together, here replacing the
    // address section with one written without the full pair of coordinates.
    data_test::city_file file(m, [&](data_test::named_sections& s) {
        auto section = citywriter::address_elem_section(m, false);
        data_test::put(s, "address_elem", section);
    });
    auto* t = file.tables().get<tbl_address_elem>();
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->has_coordinates());
    // A scan over coordinates has nothing to read, so the table offers none. The map object query
    // below still works, only without points.
    EXPECT_EQ(t->new_query_mapcoord_scan(false), nullptr);
    auto q = t->new_query_mapoid();
    EXPECT_EQ(q->map_oid(1), 101u);
    EXPECT_FALSE(q->has_point());
}

TEST(AddressesWithout, TheMapIndexGivesNoLists) {
    // Only the index is dropped. The address table itself still opens, since it does not need the
    // index to exist.
    data_test::city_file file(data_test::small_city(), [](data_test::named_sections& s) {
        data_test::drop(s, "map_to_addrelem");
    });
    auto* t = file.tables().get<tbl_address_elem>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->new_query_addresses(), nullptr);
    EXPECT_TRUE(t->addresses_at_map_oid(110).empty());
    // Element 6 has a map object, so the answer depends on the index, and without it even the
    // element itself is not returned.
    EXPECT_EQ(ids_of(t->addresses_of_same_building(6)), ids{});
}

TEST(BranchAddresses, ListsAndMemoisedPoints) {
    // Each branch covers one case: 1 has two addresses, 2 has an address without map object, and 3
    // points at a row that does not exist.
    citywriter::index_map fil_to_addr = {{1, {3, 4}}, {2, {7}}, {3, {99}}};
    // The branch index requires these two sections to be present, but their content plays no part
    // here, so one tiny dictionary serves for both.
    bytes some_table = citywriter::dictionary_section({std::u16string(u"x")});
    data_test::city_file file(data_test::small_city(), [&](data_test::named_sections& s) {
        data_test::put(s, "fil_to_addrelem", citywriter::index_section(fil_to_addr));
        data_test::put(s, "fil", some_table);
        data_test::put(s, "org", some_table);
    });
    auto* t = file.tables().get<tbl_address_elem>();
    ASSERT_NE(t, nullptr);
    auto lists = t->new_query_addresses_of_fil();
    ASSERT_NE(lists, nullptr);
    // Stored as 3, 4 but returned as 4, 3, because address 3 has priority 2 and address 4 a lower
    // one.
    EXPECT_EQ(ids_of(lists->read(1)), (ids{4, 3}));  // by priority
    EXPECT_TRUE(lists->read(3).empty());             // a row id out of range is left out
    auto q = t->new_query_mapcoord_cached();
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(q->has_point());  // nothing read yet
    // The first address stored for the branch, not the one of lowest priority.
    EXPECT_EQ(q->fil_map_oid(1), 110u);
    EXPECT_TRUE(q->has_point());
    EXPECT_EQ(q->map_x(), 1100);
    EXPECT_TRUE(q->fil_has_point(1));
    EXPECT_FALSE(q->fil_has_point(2));  // its address has no map object
    EXPECT_EQ(q->fil_map_oid(5), 0u);   // no entry: no current point
    EXPECT_FALSE(q->has_point());
    EXPECT_EQ(q->map_x(), 0);
    // The same query also accepts address ids directly, and this call sets a point again after the
    // failed branch lookup cleared it.
    EXPECT_EQ(q->map_oid(1), 101u);
    EXPECT_EQ(q->map_y(), -1010);
    EXPECT_EQ(q->map_oid(1), 101u);  // memoised
}

}  // namespace
