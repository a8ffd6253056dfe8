// Buildings, storeys, districts and railway stations.
#include <gtest/gtest.h>

#include "data/geography_indexes.h"
#include "data/tbl_building.h"
#include "data/tbl_district.h"
#include "tests/data/city_fixture.h"
#include "tools/citywriter/packed_writer.h"

using citywriter::u16;
using NorvData::tbl_bld_info;
using NorvData::tbl_building;

namespace {

TEST(Buildings, InfoOfTheFirstRowOfAMapObject) {
    data_test::city_file file(data_test::small_city(), {}, {2, 2});
    auto* t = file.tables().get<tbl_building>();
    ASSERT_NE(t, nullptr);
    // An empty text stands for a missing value, whether the row has none, as with purpose 0, or
    // the object has no row at all, as with 999. Callers get a usable building_info in either
    // case.
    struct {
        uint32_t oid;
        const char* post;
        const char* name;
        const char* purpose;
    } cases[] = {
        {101, "630000", "", "Жилой дом"},  // two rows: the first describes it
        {102, "630000", "Tower One", ""},  // purpose 0
        {103, "", "", "Офисное здание"},
        {110, "630001", "ТЦ «Мега»", "Жилой дом"},
        {999, "", "", ""},
    };
    for (const auto& c : cases) {
        tbl_building::building_info i = t->info_by_map_oid(c.oid);
        EXPECT_EQ(i.post_index, u16(c.post)) << c.oid;
        EXPECT_EQ(i.name, u16(c.name)) << c.oid;
        EXPECT_EQ(i.purpose, u16(c.purpose)) << c.oid;
    }
}

// With the dictionary present, object 110 has a purpose text. Without it only that field goes
// empty; the table still opens and the postcode and name are still read.
TEST(Buildings, MissingDictionariesLeaveTheirTextsEmpty) {
    data_test::city_file file(data_test::small_city(), [](data_test::named_sections& s) {
        data_test::drop(s, "bld_purpose");
    });
    auto* t = file.tables().get<tbl_building>();
    ASSERT_NE(t, nullptr);
    tbl_building::building_info i = t->info_by_map_oid(110);
    EXPECT_EQ(i.post_index, u"630001");
    EXPECT_EQ(i.name, u16("ТЦ «Мега»"));
    EXPECT_TRUE(i.purpose.empty());
}

TEST(BuildingInfo, StoreysOfAMapObject) {
    // Runs the same cases with and without the column of additional storeys, which a file may
    // lack.
    for (bool with_add : {true, false}) {
        auto m = data_test::small_city();
        data_test::city_file file(m, [&](data_test::named_sections& s) {
            data_test::put(s, "bld_info", citywriter::bld_info_section(m, with_add, {2, 2}));
        });
        auto* t = file.tables().get<tbl_bld_info>();
        ASSERT_NE(t, nullptr);
        auto q = t->new_query_info();
        // The ids that must not be found lie below, between and above the existing ones, so a
        // search that settles on a neighbouring row would be noticed.
        struct {
            uint32_t oid;
            bool found;
            uint32_t min, max;
        } cases[] = {
            {110, true, 12, 16}, {101, true, 5, 5},  {102, true, 9, 12}, {104, true, 2, 2},
            {103, false, 0, 0},  // no bld_info row
            {100, false, 0, 0},  {105, false, 0, 0}, {1, false, 0, 0},   {200, false, 0, 0},
        };
        for (const auto& c : cases) {
            ASSERT_EQ(q->find(c.oid), c.found) << c.oid;
            // After a failed find() there is no row whose storeys could be compared.
            if (!c.found) continue;
            EXPECT_EQ(q->elev_min(), c.min) << c.oid;
            // The maximum is the minimum plus the additional storeys: object 110 has 12 and 4,
            // giving 16. Without the column nothing is added and both values are 12.
            EXPECT_EQ(q->elev_max(), with_add ? c.max : c.min) << c.oid;
        }
    }
}

TEST(BuildingInfo, StoreyCountsSaturateInsteadOfWrapping) {
    auto m = data_test::small_city();
    // The last two values are the minimum and the storeys added to it. 0xFFFFFFF0 + 0x20 exceeds
    // 32 bits and would wrap to 0x10, a maximum below the minimum.
    m.buildings.push_back({120, u"", 0, 0, true, 0xFFFFFFF0u, 0x20});
    m.buildings.push_back({121, u"", 0, 0, true, 0xFFFFFFFFu, 0xFFFFFFFFu});
    // The boundary case: 0xFFFFFFF0 + 0x0F is exactly 0xFFFFFFFF, reached without overflow, so it
    // must come out the same as the saturated sums.
    m.buildings.push_back({122, u"", 0, 0, true, 0xFFFFFFF0u, 0x0F});
    data_test::city_file file(m);
    auto q = file.tables().get<tbl_bld_info>()->new_query_info();
    for (auto [oid, max] : {std::pair{120u, 0xFFFFFFFFu}, std::pair{121u, 0xFFFFFFFFu},
                            std::pair{122u, 0xFFFFFFFFu}}) {
        ASSERT_TRUE(q->find(oid)) << oid;
        EXPECT_EQ(q->elev_max(), max) << oid;
    }
    // An ordinary sum, 9 + 3, is unaffected by the limit.
    ASSERT_TRUE(q->find(102));
    EXPECT_EQ(q->elev_max(), 12u);
}

TEST(MapDictionaries, DistrictsAndRailwayStations) {
    data_test::city_file file(data_test::small_city());
    auto* d = file.tables().get<NorvData::tbl_district>();
    auto* j = file.tables().get<NorvData::tbl_jdstan>();
    auto* di = file.tables().get<NorvData::idx_map_to_district>();
    auto* ji = file.tables().get<NorvData::idx_map_to_jdstan>();
    // All four are tested together before use, since each is dereferenced below.
    ASSERT_TRUE(d && j && di && ji);
    EXPECT_EQ(d->size(), 2u);
    EXPECT_EQ(d->name(2), u"Old Town");
    // The index leads from a map object to row ids of the dictionary. Object 501 gives row 2,
    // which is the district named above.
    auto rows = di->find_all(501);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(*rows, (std::vector<uint32_t>{2}));
    EXPECT_EQ(j->name(ji->find_all(600)->front()), u16("Новоград-Главный"));
    // Object 600 is a station and unknown to the district index. A miss is a null pointer, not an
    // empty vector, so it must be tested before use.
    EXPECT_EQ(di->find_all(600), nullptr);
}

}  // namespace
