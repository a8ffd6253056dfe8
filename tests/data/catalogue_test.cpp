// The catalogue: section names and needs of every table type, and what the
// table cache yields when sections are missing or broken.
#include <gtest/gtest.h>

#include "data/geography_indexes.h"
#include "data/idx_fil_to_addrelem.h"
#include "data/tbl_address_elem.h"
#include "data/tbl_building.h"
#include "data/tbl_district.h"
#include "data/tbl_station_name.h"
#include "data/tbl_street.h"
#include "data/tbl_tr_route.h"
#include "data/tbl_tr_segment.h"
#include "data/tbl_tr_st_dist.h"
#include "data/transport_indexes.h"
#include "tests/data/city_fixture.h"
#include "tools/citywriter/column_writer.h"
#include "tools/citywriter/table_writer.h"

using namespace NorvData;
using citywriter::bytes;

namespace {

// The argument carries no data; it only lets the compiler deduce Ts. The pack expansion then lists
// the section names in the order of the table_list.
template <class... Ts>
std::vector<std::string> sections_of(table_list<Ts...>) {
    return {Ts::section_name...};
}

// Compares what a class declares at compile time with its run-time catalogue entry. A failed
// ASSERT leaves only this function, so the test goes on to the next class.
template <class T>
void expect_in_catalogue(const char* class_name) {
    const catalogue_entry* e = find_catalogue_entry(T::section_name);
    ASSERT_NE(e, nullptr) << class_name;
    EXPECT_STREQ(e->class_name, class_name);
    std::vector<std::string> needs(e->needs.begin(), e->needs.end());
    // Vectors are compared, so the order of the needs has to agree as well as the names.
    EXPECT_EQ(sections_of(typename detail::needs_of<T>::type{}), needs) << class_name;
}

TEST(Catalogue, ClassesAgreeWithTheCatalogue) {
// The macro turns the type into its own name, so class and expected text cannot drift apart.
#define CHECK(T) expect_in_catalogue<T>(#T)
    CHECK(tbl_city);
    CHECK(tbl_street);
    CHECK(tbl_address_elem);
    CHECK(tbl_building);
    CHECK(tbl_bld_purpose);
    CHECK(tbl_bld_name);
    CHECK(tbl_bld_info);
    CHECK(tbl_district);
    CHECK(tbl_jdstan);
    CHECK(idx_map_to_street);
    CHECK(idx_street_to_map);
    CHECK(idx_map_to_building);
    CHECK(idx_map_to_addrelem);
    CHECK(idx_map_to_district);
    CHECK(idx_map_to_jdstan);
    CHECK(idx_map_to_station);
    CHECK(idx_fil_to_addrelem);
    CHECK(tbl_station_name);
    CHECK(tbl_tr_route);
    CHECK(tbl_tr_segment);
    CHECK(tbl_tr_st_dist);
    CHECK(idx_station_to_map);
    CHECK(idx_mapbay_to_route);
    CHECK(idx_segment_to_map);
#undef CHECK
    // The catalogue has more entries than the 24 classes checked above. A section added to it or
    // removed from it means changing this number.
    EXPECT_EQ(table_catalogue().size(), 47u);
    EXPECT_EQ(find_catalogue_entry("nonsense"), nullptr);
    for (const catalogue_entry& e : table_catalogue()) {
        std::string cls = e.class_name;
        // Both prefixes, tbl_ and idx_, are four characters long, so tbl_city must belong to
        // section city.
        EXPECT_EQ(cls.substr(4), e.section) << "the section is the class name without its prefix";
        // Every need must itself be a catalogue section; a misspelt one would otherwise never be
        // satisfied.
        for (const char* need : e.needs) EXPECT_NE(find_catalogue_entry(need), nullptr);
    }
}

TEST(Catalogue, WithoutStreetsNoStreetDependentTable) {
    data_test::city_file file(data_test::small_city(),
                              [](data_test::named_sections& s) { data_test::drop(s, "street"); });
    table_cache& c = file.tables();
    // The address section is still in the file, but its table needs the street section, so it
    // counts as not existing. The indexes between map objects and streets or addresses go the same
    // way.
    EXPECT_FALSE(c.exists<tbl_street>());
    EXPECT_FALSE(c.exists<tbl_address_elem>());
    EXPECT_EQ(c.get<tbl_street>(), nullptr);
    EXPECT_EQ(c.get<tbl_address_elem>(), nullptr);
    EXPECT_EQ(c.get<idx_map_to_addrelem>(), nullptr);
    EXPECT_EQ(c.get<idx_map_to_street>(), nullptr);
    EXPECT_EQ(c.get<idx_street_to_map>(), nullptr);
    // These two do not depend on streets, which shows that the loss stays confined to the
    // dependent tables.
    EXPECT_NE(c.get<tbl_city>(), nullptr);
    EXPECT_NE(c.get<idx_map_to_building>(), nullptr);
}

TEST(Catalogue, NeedsAreTestedBySectionPresence) {
    // Each row drops one section and lists which of five tables must survive. Dropping
    // station_name takes away both station indexes, one for each direction; the other rows cost
    // one table each.
    struct {
        const char* dropped;
        bool building, map_to_station, station_to_map, mapbay_to_route, map_to_district;
    } cases[] = {
        {"map_to_building", false, true, true, true, true},
        {"station_name", true, false, false, true, true},
        {"tr_route", true, true, true, false, true},
        {"district", true, true, true, true, false},
    };
    for (const auto& k : cases) {
        data_test::city_file file(data_test::small_city(), [&](data_test::named_sections& s) {
            data_test::drop(s, k.dropped);
        });
        table_cache& c = file.tables();
        EXPECT_EQ(c.get<tbl_building>() != nullptr, k.building) << k.dropped;
        EXPECT_EQ(c.get<idx_map_to_station>() != nullptr, k.map_to_station) << k.dropped;
        EXPECT_EQ(c.get<idx_station_to_map>() != nullptr, k.station_to_map) << k.dropped;
        EXPECT_EQ(c.get<idx_mapbay_to_route>() != nullptr, k.mapbay_to_route) << k.dropped;
        EXPECT_EQ(c.get<idx_map_to_district>() != nullptr, k.map_to_district) << k.dropped;
    }
}

TEST(Catalogue, BranchIndexNeedsTheBranchAndOrganisationSections) {
    auto m = data_test::small_city();
    citywriter::index_map fil_to_addr = {{1, {3, 1}}, {2, {9}}};
    bytes some_table = citywriter::dictionary_section({std::u16string(u"x")});
    // Either section alone is not enough: the index exists only when both are there.
    struct {
        bool fil, org;
        bool exists;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto& k : cases) {
        data_test::city_file file(m, [&](data_test::named_sections& s) {
            data_test::put(s, "fil_to_addrelem", citywriter::index_section(fil_to_addr));
            if (k.fil) data_test::put(s, "fil", some_table);
            if (k.org) data_test::put(s, "org", some_table);
        });
        auto* a = file.tables().get<tbl_address_elem>();
        // The address table does not depend on the branch sections and must open in all three
        // cases.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(file.tables().exists<idx_fil_to_addrelem>(), k.exists);
        // Both branch queries are offered exactly when the index exists, so callers have to test
        // them for null.
        EXPECT_EQ(a->new_query_addresses_of_fil() != nullptr, k.exists);
        EXPECT_EQ(a->new_query_mapcoord_cached() != nullptr, k.exists);
    }
}

TEST(Catalogue, BrokenTablesAreNullForGood) {
    auto m = data_test::small_city();
    // A street section whose "is_dir" column is missing, and a city whose
    // name column has a directory of 12 bytes.
    bytes bad_dir;
    {
        // Builds the name column by hand, as the normal column writer would produce a well-formed
        // directory.
        citywriter::block_directory_writer w;
        w.add("data", bytes{}).add("dir", bytes(12, 0));
        citywriter::table_writer t;
        t.add_raw("name", w.finish());
        bad_dir = t.finish();
    }
    data_test::city_file file(m, [&](data_test::named_sections& s) {
        citywriter::table_writer t;
        t.add(citywriter::column::grouped_unsigned("city", {0, 1}))
            .add(citywriter::column::text("name", {u"a", u"b"}))
            .add(citywriter::column::grouped_flags("is_map", {true, true}));
        data_test::put(s, "street", t.finish());
        data_test::put(s, "city", bad_dir);
    });
    table_cache& c = file.tables();
    // exists() looks only at which sections are present, whereas get() has to open the table. A
    // damaged section therefore gives true here and null below, and only get() tells whether a
    // table can be used.
    EXPECT_TRUE(c.exists<tbl_street>());
    EXPECT_EQ(c.get<tbl_street>(), nullptr);
    // Asked again, the cache must give the same null and not a half-built table.
    EXPECT_EQ(c.get<tbl_street>(), nullptr);
    EXPECT_EQ(c.get<tbl_city>(), nullptr);
    // The address table exists by the catalogue but reads no street names.
    auto* a = c.get<tbl_address_elem>();
    ASSERT_NE(a, nullptr);
    auto rec = a->new_query_address()->read(5);
    ASSERT_NE(rec, nullptr);
    // The street id is stored with the address, so it survives the loss of the street table; only
    // the name has to be looked up there and stays empty.
    EXPECT_EQ(rec->street.street_id, 2u);
    EXPECT_TRUE(rec->street.street_name.empty());
    EXPECT_EQ(rec->building, u"2");
}

TEST(Catalogue, TheSameObjectEveryTime) {
    data_test::city_file file(data_test::small_city());
    table_cache& c = file.tables();
    auto* a = c.get<tbl_tr_route>();
    ASSERT_NE(a, nullptr);
    // Callers keep plain pointers to tables, so a repeated get() must return the object already
    // built and not a second one.
    EXPECT_EQ(c.get<tbl_tr_route>(), a);
    EXPECT_EQ(c.get<idx_segment_to_map>(), c.get<idx_segment_to_map>());
}

}  // namespace
