// A generated city reads back what the model holds, through the queries.
#include <gtest/gtest.h>

#include <set>

#include "data/geography_indexes.h"
#include "data/tbl_address_elem.h"
#include "data/tbl_building.h"
#include "data/tbl_street.h"
#include "data/tbl_tr_route.h"
#include "data/tbl_tr_segment.h"
#include "data/tbl_tr_st_dist.h"
#include "data/transport_indexes.h"
#include "tests/data/city_fixture.h"

using namespace NorvData;

namespace {

// The city is generated and written once for the whole suite, and the tests share it through the
// static pointers. They must only read it, since a change would leak into the tests that run
// later.
class GeneratedCity : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        citywriter::city_model_params p;
        p.seed = 42;
        p.addresses = 3000;
        model_ = new data_test::city_model(citywriter::generate_city_model(p));
        // Small blocks: every query crosses many block boundaries.
        file_ = new data_test::city_file(*model_, {}, {37, 5});
    }
    static void TearDownTestSuite() {
        delete file_;
        delete model_;
    }
    table_cache& tables() { return file_->tables(); }
    static data_test::city_model* model_;
    static data_test::city_file* file_;
};
data_test::city_model* GeneratedCity::model_ = nullptr;
data_test::city_file* GeneratedCity::file_ = nullptr;

TEST_F(GeneratedCity, StreetsAndTheirSearch) {
    const auto& m = *model_;
    auto* t = tables().get<tbl_street>();
    ASSERT_NE(t, nullptr);
    auto q = t->new_query_street_name();
    // Row ids start at 1 and the model's vectors at 0, hence the id - 1 in these comparisons.
    for (uint32_t id = 1; id <= m.streets.size(); ++id) {
        const auto& s = q->read(id);
        ASSERT_EQ(s.street_name, m.streets[id - 1].name);
        ASSERT_EQ(s.city_id, m.streets[id - 1].city);
    }
    uint32_t on_map = 0;
    for (const auto& s : m.streets) on_map += s.is_map;
    // An accept-all callback, empty search text and any_city leave is_map as the one filter, so
    // the result must equal the number of flagged streets.
    EXPECT_EQ(t->search_on_map([](const auto&) { return true; }, u"", tbl_street::any_city),
              on_map);
    // Where streets cross, an object has several; the lookup must return the first of the
    // ascending list, so {2, 3} gives street 2.
    for (const auto& [oid, streets] : m.map_to_street())
        ASSERT_EQ(t->street_of_map_oid(oid).street_id, streets.front());
}

TEST_F(GeneratedCity, HousesAndBuildings) {
    const auto& m = *model_;
    auto* a = tables().get<tbl_address_elem>();
    auto* b = tables().get<tbl_building>();
    auto* info = tables().get<tbl_bld_info>();
    ASSERT_TRUE(a && b && info);
    ASSERT_EQ(a->size(), m.addresses.size());
    // One slot more than there are streets, so a street id can be the index directly; slot 0 stays
    // empty.
    std::vector<std::vector<uint32_t>> houses(m.streets.size() + 1);
    for (uint32_t i = 0; i < m.addresses.size(); ++i)
        houses[m.addresses[i].street].push_back(i + 1);
    for (uint32_t s = 1; s <= m.streets.size(); ++s) {
        std::vector<uint32_t> found;
        a->search_all(
            [&](uint32_t id, const std::u16string& number) {
                EXPECT_EQ(number, m.addresses[id - 1].building);
                found.push_back(id);
                return true;
            },
            s, u"");
        // Compares order as well as content: houses come back in row order, and a street without
        // houses must give an empty list.
        ASSERT_EQ(found, houses[s]) << "street " << s;
    }
    auto points = a->new_query_mapoid();
    // Every seventh row (1, 8, 15 and so on) is a sample that keeps the test short.
    for (uint32_t id = 1; id <= m.addresses.size(); id += 7) {
        ASSERT_EQ(points->map_oid(id), m.addresses[id - 1].map_oid);
        if (m.addresses[id - 1].map_oid != 0) {
            // map_x() takes no id and reports the row chosen by the map_oid(id) call just before,
            // so the two must stay in this order.
            ASSERT_EQ(points->map_x(), m.addresses[id - 1].x);
        }
    }
    for (const auto& [oid, rows] : m.map_to_addrelem()) {
        auto list = a->addresses_at_map_oid(oid);
        ASSERT_EQ(list.size(), rows.size());
        // Equal priorities are allowed, so the order among ties is left open.
        for (std::size_t i = 1; i < list.size(); ++i)
            ASSERT_LE(list[i - 1].priority, list[i].priority);
    }
    auto storeys = info->new_query_info();
    for (const auto& bld : m.buildings) {
        ASSERT_EQ(b->info_by_map_oid(bld.map_oid).post_index, bld.post_index);
        // find() must return false for a building without storey data, and elev_max() is
        // meaningful only after a successful find. With a minimum of 9 and an addition of 3 the
        // maximum is 12.
        ASSERT_EQ(storeys->find(bld.map_oid), bld.has_info);
        if (bld.has_info) {
            ASSERT_EQ(storeys->elev_max(), bld.elev_min + bld.elev_add);
        }
    }
}

TEST_F(GeneratedCity, TransportNetwork) {
    const auto& m = *model_;
    auto* routes = tables().get<tbl_tr_route>();
    auto* segments = tables().get<tbl_tr_segment>();
    auto* walks = tables().get<tbl_tr_st_dist>();
    ASSERT_TRUE(routes && segments && walks);
    ASSERT_EQ(routes->size(), m.routes.size());
    auto q = segments->new_query_route_segments();
    auto lines = m.segment_to_map();
    // Runs on across the routes instead of restarting, which works because the model's segments
    // are grouped by ascending route.
    uint32_t seg = 0;
    for (uint32_t r = 1; r <= m.routes.size(); ++r) {
        // Must succeed for every route, as the do loop reads a segment before it first calls
        // next().
        ASSERT_TRUE(q->select_route(r));
        do {
            const auto& expected = m.segments[seg++];
            ASSERT_EQ(expected.route, r);
            ASSERT_EQ(q->endbay(), expected.endbay);
            std::vector<uint32_t> pieces;
            // Returns false for a segment without line pieces; pieces then stays empty, which is
            // what the model holds.
            if (q->start_map_objects()) {
                do pieces.push_back(q->map_object());
                while (q->next_map_object());
            }
            ASSERT_EQ(pieces, expected.line_oids);
        } while (q->next());
    }
    // Catches a query that ends a route too early at the very end, when no later route would show
    // the shift.
    EXPECT_EQ(seg, m.segments.size());
    // Routes of a station: the union of its bays' routes.
    auto bay_routes = m.mapbay_to_route();
    for (uint32_t s = 1; s <= m.stations.size(); ++s) {
        // The set merges routes that serve several bays of the station and sorts them, the form
        // routes_of_station must return.
        std::set<uint32_t> expected;
        // Bays without a route are missing from the index; the count() check keeps operator[] from
        // adding empty groups.
        for (uint32_t bay : m.stations[s - 1].bays)
            if (bay_routes.count(bay))
                expected.insert(bay_routes[bay].begin(), bay_routes[bay].end());
        auto list = routes->routes_of_station(s);
        // A station without routes may give a null list, which counts as empty.
        std::vector<uint32_t> got = list ? *list : std::vector<uint32_t>{};
        ASSERT_EQ(got, std::vector<uint32_t>(expected.begin(), expected.end())) << s;
    }
    auto w = walks->new_query_scan_tr();
    uint32_t n = 0;
    // n advances together with next(), so it is the model row during the loop and the number of
    // rows read after it.
    for (bool ok = w->start(); ok; ok = w->next(), ++n) {
        ASSERT_EQ(w->from(), m.walks[n].from);
        ASSERT_EQ(w->to(), m.walks[n].to);
        ASSERT_EQ(w->weight(), m.walks[n].weight);
    }
    EXPECT_EQ(n, m.walks.size());
}

}  // namespace
