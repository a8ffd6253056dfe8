// Transport tables: the route finder's scans, route lookups, route segments.
#include <gtest/gtest.h>

#include "data/tbl_station_name.h"
#include "data/tbl_tr_route.h"
#include "data/tbl_tr_segment.h"
#include "data/tbl_tr_st_dist.h"
#include "data/transport_indexes.h"
#include "tests/data/city_fixture.h"
#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/index_writer.h"
#include "tools/citywriter/key_directory_writer.h"
#include "tools/citywriter/packed_writer.h"

using citywriter::bytes;
using citywriter::u16;
using NorvData::tbl_tr_route;

namespace {

using ids = std::vector<uint32_t>;

// Runs a small test city's transport tables through their queries and compares rows, names and
// counts with fixed answers. Scans share one pattern: start() stands on the first row, or returns
// false for an empty table, and next() moves on until it returns false. Route lookups report
// through a callback that returns false to stop, and recorder() turns those calls into route_seen
// values that can be compared. Tests outside the fixture build their own city_file with sections
// replaced, dropped or emptied, to show how a table that still loads answers then.
struct route_seen {
    uint32_t id;
    std::u16string name;
    uint32_t type;
    bool operator==(const route_seen&) const = default;
};

// GoogleTest builds a new fixture object for each test, so query positions and loaded tables do
// not pass from one test to the next.
class Transport : public ::testing::Test {
protected:
    Transport() : file_(data_test::small_city(), {}, {2, 2}) {}
    NorvData::table_cache& tables() { return file_.tables(); }
    // The ASSERT macros return void from the function they stand in, so a function that returns a
    // reference has to check with EXPECT_NE.
    tbl_tr_route& routes() {
        auto* t = tables().get<tbl_tr_route>();
        EXPECT_NE(t, nullptr);
        return *t;
    }
    // A callback that records what it sees and stops after `limit` calls.
    tbl_tr_route::route_callback recorder(std::vector<route_seen>& out, uint32_t limit = 1000) {
        // The route is stored before the size is tested, so the route that stops the walk is
        // recorded too: with limit 1 the first call stores one entry and returns false. The limit
        // counts what is already in out, so a vector used twice brings its old entries along. The
        // callback holds out by reference, so the vector must outlive it.
        return [&out, limit](uint32_t id, const char16_t* name, uint32_t type) {
            out.push_back({id, name, type});
            return out.size() < limit;
        };
    }
    static ids ids_of(const std::vector<route_seen>& v) {
        ids out;
        for (const auto& r : v) out.push_back(r.id);
        return out;
    }
    data_test::city_file file_;
};

TEST_F(Transport, StationScan) {
    auto* t = tables().get<NorvData::tbl_station_name>();
    ASSERT_NE(t, nullptr);
    auto q = t->new_query_scan_tr();
    std::vector<std::pair<std::u16string, uint32_t>> seen;
    ids rows;
    for (bool ok = q->start(); ok; ok = q->next()) {
        rows.push_back(q->row());
        seen.emplace_back(q->name(), q->av_weight());
    }
    // Rows are numbered from 1 while seen is indexed from 0, so seen[4] below is row 5.
    EXPECT_EQ(rows, (ids{1, 2, 3, 4, 5}));
    EXPECT_EQ(seen[0].first, u16("Площадь Ленина"));
    EXPECT_EQ(seen[4].second, 300u);
    // The loop ended on a false next(); asking once more past the end must give false again, not
    // wrap round or restart.
    EXPECT_FALSE(q->next());
    EXPECT_EQ(t->size(), 5u);
    EXPECT_EQ(t->name(3), u"Zoo");
}

TEST_F(Transport, RouteScanAndInfo) {
    EXPECT_EQ(routes().size(), 4u);
    auto q = routes().new_query_scan_tr();
    std::vector<std::tuple<uint32_t, std::u16string, uint32_t, uint32_t, uint32_t>> seen;
    for (bool ok = q->start(); ok; ok = q->next())
        seen.emplace_back(q->row(), q->name(), q->type(), q->first(), q->last());
    ASSERT_EQ(seen.size(), 4u);
    // Columns are row, name, type, first station and last station. Bus 12 runs from station 5 to
    // station 1, so first may be the larger number.
    EXPECT_EQ(seen[1], std::make_tuple(2u, u16("Автобус 12"), 1u, 5u, 1u));
    EXPECT_EQ(seen[3], std::make_tuple(4u, u16("Метро"), 3u, 1u, 2u));

    // This query jumps straight to a route by id and also resolves the two end stations to names,
    // which the scan gives as numbers.
    auto info = routes().new_query_route_info();
    ASSERT_TRUE(info->go_to(3));
    EXPECT_EQ(std::u16string(info->name()), u"Tram 3");
    EXPECT_EQ(info->type(), 2u);
    EXPECT_EQ(info->first(), 2u);
    EXPECT_EQ(info->first_name(), u16("Октябрьская"));
    EXPECT_EQ(info->last(), 4u);
    EXPECT_EQ(info->last_name(), u16("ул. Мира"));
    // The same query object is moved from route 3 to route 1, so the names read for the earlier
    // route must not linger.
    ASSERT_TRUE(info->go_to(1));
    EXPECT_EQ(info->last_name(), u16("Вокзал"));
    // Valid ids run from 1 to size(), here 4: 5 is one past the end and 0 lies below the first id.
    EXPECT_FALSE(info->go_to(5));
    EXPECT_FALSE(info->go_to(0));
}

TEST_F(Transport, SearchByName) {
    std::vector<route_seen> all, none_text, bus, first;
    // A null text and an empty text both mean no filter, so the two calls report the four routes
    // in ascending id order.
    EXPECT_EQ(routes().search_by_name(recorder(all), nullptr), 4u);
    EXPECT_EQ(ids_of(all), (ids{1, 2, 3, 4}));
    EXPECT_EQ(routes().search_by_name(recorder(none_text), u""), 4u);
    // The search ignores case: the capitals find both bus routes, although the stored name is
    // written "Автобус 12".
    EXPECT_EQ(routes().search_by_name(recorder(bus), u16("АВТОБУС").c_str()), 2u);
    EXPECT_EQ(bus[1], (route_seen{2, u16("Автобус 12"), 1}));
    // The result counts the route on which the callback said stop, so a limit of 1 gives 1 and not
    // 0.
    EXPECT_EQ(routes().search_by_name(recorder(first, 1), u""), 1u);
    // An empty std::function is not checked for beforehand; calling it on the first match throws.
    EXPECT_THROW(routes().search_by_name({}, u""), std::bad_function_call);
}

TEST_F(Transport, EnumRoutesKeepsTheListOrder) {
    std::vector<route_seen> seen;
    // Ids 9 and 0 name no route and are skipped without ending the walk, while the repeated 3 is
    // reported twice. Of five ids, three calls remain: 3, 1, 3.
    auto list = std::make_unique<ids>(ids{3, 9, 1, 0, 3});
    EXPECT_EQ(routes().enum_routes(recorder(seen), std::move(list)), 3u);
    EXPECT_EQ(ids_of(seen), (ids{3, 1, 3}));
    EXPECT_EQ(routes().enum_routes(recorder(seen), nullptr), 0u);
    EXPECT_EQ(routes().enum_routes(recorder(seen), std::make_unique<ids>()), 0u);
    std::vector<route_seen> one;
    // The callback refuses after route 2, so route 1 is not reached and the count is 1.
    EXPECT_EQ(routes().enum_routes(recorder(one, 1), std::make_unique<ids>(ids{2, 1})), 1u);
}

TEST_F(Transport, RoutesOfStationsAndBays) {
    // One table drives three lookups that must agree: the list, its count and the callback walk.
    // An empty list here stands for a null pointer from routes_of_station but for a plain 0 from
    // the other two.
    struct {
        uint32_t station;
        ids routes;  // empty = null list
    } cases[] = {
        {1, {1, 2}},     // bays 9001 (route 1) and 9002 (route 2)
        {2, {1}},        // 9003
        {3, {}},         // no bays
        {4, {2, 3}},     // 9004
        {5, {1, 2, 3}},  // 9005 (1, 3) and 9006 (2, 3): each once, ascending
        {6, {}},
    };
    for (const auto& c : cases) {
        auto list = routes().routes_of_station(c.station);
        if (c.routes.empty()) {
            EXPECT_EQ(list, nullptr) << c.station;
        } else {
            ASSERT_NE(list, nullptr) << c.station;
            EXPECT_EQ(*list, c.routes) << c.station;
        }
        EXPECT_EQ(routes().count_routes_of_station(c.station), c.routes.size());
        std::vector<route_seen> seen;
        EXPECT_EQ(routes().for_each_route_of_station(recorder(seen), c.station), c.routes.size());
        EXPECT_EQ(ids_of(seen), c.routes);
    }
    // Bay 9005 serves routes 1 and 3. The next check passes 1, which is a station and a route but
    // no bay, and expects 0.
    EXPECT_EQ(routes().count_routes_at_bay(9005), 2u);
    EXPECT_EQ(routes().count_routes_at_bay(1), 0u);
    std::vector<route_seen> seen;
    // The bay form takes the id first and the callback second, the reverse of
    // for_each_route_of_station.
    EXPECT_EQ(routes().for_each_route_at_bay(9006, recorder(seen)), 2u);
    EXPECT_EQ(ids_of(seen), (ids{2, 3}));
}

TEST(TransportDamaged, BayListsOutOfOrderStillGiveAscendingRoutes) {
    // "mapbay_to_route" written with each bay's routes descending (a sound
    // file keeps them ascending): the station's list is still ascending and
    // holds every route once.
    auto index = [] {
        // Bay 9002 gets routes 4, 2 and 1 here instead of just 2, so station 1 must merge two
        // descending lists that share route 1: 3, 1 and 4, 2, 1 become 1, 2, 3, 4.
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> groups = {
            {9001, {3, 1}}, {9002, {4, 2, 1}}, {9003, {1}},
            {9004, {3, 2}}, {9005, {3, 1}},    {9006, {3, 2}}};
        bytes data;
        for (const auto& [bay, routes] : groups)
            citywriter::put_bytes(data, citywriter::index_group(bay, routes));
        // The directory needs the final length of data, so it is built after the groups are
        // appended. 9007 is one past the last bay.
        bytes xdir = citywriter::key_directory8({{9001, 0}}, 9007, uint32_t(data.size()));
        return citywriter::block_directory_writer().add("data", data).add("xdir", xdir).finish();
    };
    // The callback edits the named sections, so the damage is confined to the bay index and the
    // other tables keep their usual content.
    data_test::city_file file(data_test::small_city(), [&](data_test::named_sections& s) {
        data_test::put(s, "mapbay_to_route", index());
    });
    auto* t = file.tables().get<tbl_tr_route>();
    ASSERT_NE(t, nullptr);
    struct {
        uint32_t station;
        ids routes;
    } cases[] = {{1, {1, 2, 3, 4}}, {4, {2, 3}}, {5, {1, 2, 3}}};
    for (const auto& c : cases) {
        auto list = t->routes_of_station(c.station);
        ASSERT_NE(list, nullptr) << c.station;
        EXPECT_EQ(*list, c.routes) << c.station;
    }
}

TEST(TransportWithout, BayIndexGivesNoRoutes) {
    data_test::city_file file(data_test::small_city(), [](data_test::named_sections& s) {
        data_test::drop(s, "mapbay_to_route");
    });
    auto* t = file.tables().get<tbl_tr_route>();
    // The index is optional: the route table still loads without it, and lookups by station or bay
    // come back null or 0 instead of raising an error.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->routes_of_station(1), nullptr);
    EXPECT_EQ(t->count_routes_of_station(1), 0u);
    EXPECT_EQ(
        t->for_each_route_of_station([](uint32_t, const char16_t*, uint32_t) { return true; }, 1),
        0u);
    EXPECT_EQ(t->count_routes_at_bay(9005), 0u);
}

TEST(TransportWithout, StationTableLeavesStopNamesEmpty) {
    data_test::city_file file(data_test::small_city(), [](data_test::named_sections& s) {
        data_test::drop(s, "station_name");
    });
    auto* t = file.tables().get<tbl_tr_route>();
    ASSERT_NE(t, nullptr);
    auto info = t->new_query_route_info();
    // Losing the station names does not make the route itself unreadable: go_to() succeeds and
    // first() still gives station 1, with empty text for both names.
    ASSERT_TRUE(info->go_to(1));
    EXPECT_EQ(info->first(), 1u);
    EXPECT_TRUE(info->first_name().empty());
    EXPECT_TRUE(info->last_name().empty());
}

TEST_F(Transport, SegmentScanAndRouteSegments) {
    auto* t = tables().get<NorvData::tbl_tr_segment>();
    ASSERT_NE(t, nullptr);
    auto scan = t->new_query_scan_tr();
    ids rows, route_of;
    for (bool ok = scan->start(); ok; ok = scan->next()) {
        rows.push_back(scan->row());
        route_of.push_back(scan->route());
        // Row 5 is the middle segment of route 2, as each of the three routes owns three
        // consecutive rows. Its two weights differ, 140 and 130, so mixing up the columns would
        // show.
        if (scan->row() == 5) {
            EXPECT_EQ(scan->endbay(), 9004u);
            EXPECT_EQ(scan->weight_std(), 140u);
            EXPECT_EQ(scan->weight_avg(), 130u);
        }
    }
    EXPECT_EQ(rows, (ids{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(route_of, (ids{1, 1, 1, 2, 2, 2, 3, 3, 3}));

    auto q = t->new_query_route_segments();
    // Route 3: 9005 (no line pieces), 9006 (7008), 9004 (7009).
    ASSERT_TRUE(q->select_route(3));
    std::vector<std::pair<uint32_t, ids>> walk;
    // select_route() already stands on the first segment, so the body runs before next(); a plain
    // while loop on next() would lose bay 9005.
    do {
        ids pieces;
        // False means the segment has no line pieces, and map_object() is then not read; the bay
        // is still kept with an empty list.
        if (q->start_map_objects()) {
            do pieces.push_back(q->map_object());
            while (q->next_map_object());
        }
        walk.emplace_back(q->endbay(), pieces);
    } while (q->next());
    EXPECT_EQ(walk,
              (std::vector<std::pair<uint32_t, ids>>{{9005, {}}, {9006, {7008}}, {9004, {7009}}}));
    // The query was walked to its end for route 3 and is selected again. One next() reaches the
    // second segment of route 1, which has two pieces, 7002 and 7003.
    ASSERT_TRUE(q->select_route(1));
    ASSERT_TRUE(q->next());
    ASSERT_TRUE(q->start_map_objects());
    EXPECT_EQ(q->map_object(), 7002u);
    ASSERT_TRUE(q->next_map_object());
    EXPECT_EQ(q->map_object(), 7003u);
    EXPECT_FALSE(q->next_map_object());
    // Route 4 is in the route table but owns no segment, so it fails just like 0 and 77, which are
    // no routes.
    EXPECT_FALSE(q->select_route(4));  // no segments
    EXPECT_FALSE(q->select_route(0));
    EXPECT_FALSE(q->select_route(77));
    // A failed selection must not spoil the query: a valid route can still be chosen after three
    // refusals.
    ASSERT_TRUE(q->select_route(2));
}

TEST(TransportWithout, SegmentMapIndexStillGivesBays) {
    data_test::city_file file(data_test::small_city(), [](data_test::named_sections& s) {
        data_test::drop(s, "segment_to_map");
    });
    auto* t = file.tables().get<NorvData::tbl_tr_segment>();
    ASSERT_NE(t, nullptr);
    auto q = t->new_query_route_segments();
    ASSERT_TRUE(q->select_route(1));
    // Without the index, line pieces are reported as none, while the bay comes from the segment
    // table and stays readable.
    EXPECT_FALSE(q->start_map_objects());
    EXPECT_EQ(q->endbay(), 9003u);
}

TEST_F(Transport, WalkingLinks) {
    auto* t = tables().get<NorvData::tbl_tr_st_dist>();
    ASSERT_NE(t, nullptr);
    auto q = t->new_query_scan_tr();
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
    for (bool ok = q->start(); ok; ok = q->next())
        seen.emplace_back(q->from(), q->to(), q->weight());
    // Links have a direction: 1 to 2 and 2 to 1 are separate rows with the same weight 50, while 1
    // to 4 has no row for the way back.
    EXPECT_EQ(seen, (std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{
                        {1, 2, 50}, {1, 4, 70}, {2, 1, 50}, {5, 4, 20}}));
}

TEST(TransportEmpty, ScansOfEmptyTablesDoNotStart) {
    data_test::city_model m = data_test::small_city();
    m.stations.clear();
    m.routes.clear();
    m.segments.clear();
    m.walks.clear();
    data_test::city_file file(m);
    auto* s = file.tables().get<NorvData::tbl_station_name>();
    auto* r = file.tables().get<tbl_tr_route>();
    auto* g = file.tables().get<NorvData::tbl_tr_segment>();
    auto* w = file.tables().get<NorvData::tbl_tr_st_dist>();
    // An empty table is still a table: get() must return a pointer for each, and the calls below
    // depend on that.
    ASSERT_TRUE(s && r && g && w);
    EXPECT_FALSE(s->new_query_scan_tr()->start());
    EXPECT_FALSE(r->new_query_scan_tr()->start());
    EXPECT_FALSE(g->new_query_scan_tr()->start());
    EXPECT_FALSE(w->new_query_scan_tr()->start());
    EXPECT_EQ(r->size(), 0u);
    EXPECT_FALSE(g->new_query_route_segments()->select_route(1));
}

}  // namespace
