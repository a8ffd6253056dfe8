// The network as built from the transport tables: stations, bays, walks,
// rings of segments, transfer routes, the transfer cost, and the refusal of
// damaged tables.
#include <gtest/gtest.h>

#include "tests/transport/network_fixture.h"
#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/packed_writer.h"
#include "transport/network.h"

using namespace transport_test;
using NorvRouter::DBRecRoute;
using NorvRouter::DBRecStation;
using NorvRouter::Network;

namespace {

std::vector<uint32_t> link_rows(const DBRecStation& s) {
    std::vector<uint32_t> v;
    for (const auto& l : s.links) v.push_back(l.other->id);
    return v;
}

std::vector<uint32_t> route_rows(const NorvRouter::RouteSet& set) {
    std::vector<uint32_t> v;
    for (const DBRecRoute* r : set) v.push_back(r->id);
    return v;
}

// Stations 1 A (2 bays), 2 B, 3 C, 4 D, 5 E (no bays).  Routes:
//   1 R1 (type 1)  A -> B -> C -> B -> A's second bay; first A, last C
//   2 R2 (type 3)  C -> D -> C; first C, last D
//   3 R3 (type 2)  a ring of one segment at D
//   4 R4 (type 5)  no segments
// Walks: A-B twice (50, 40) and B-A (60), C-C, D-E.
struct small_net {
    net n;
    uint32_t a, b, c, d, e;
    uint32_t p1, p2;
    small_net() {
        a = n.station(u"A", 120, 2);
        b = n.station(u"B", 130);
        c = n.station(u"C", 140);
        d = n.station(u"D", 150);
        e = n.station(u"E", 160, 0);
        p1 = n.piece();
        p2 = n.piece();
        n.route(u"R1", 1, a, c,
                {{n.bay(b), 100, 90, {p1}},
                 {n.bay(c), 110, 95, {p2, p2}},
                 {n.bay(b), 120},
                 {n.bay(a, 1), 130}});
        n.route(u"R2", 3, c, d, {{n.bay(d), 200}, {n.bay(c), 210}});
        n.route(u"R3", 2, d, d, {{n.bay(d), 300}});
        n.route(u"R4", 5, a, b, {});
        n.walk(a, b, 50);
        n.walk(a, b, 40);
        n.walk(b, a, 60);
        n.walk(c, c, 10);
        n.walk(d, e, 70);
    }
};

TEST(Network, StationsBaysAndWalks) {
    small_net s;
    net_file f(s.n);
    auto network = f.network();
    ASSERT_EQ(network->Stations().size(), 5u);
    const auto& a = network->Stations()[0];
    EXPECT_EQ(a.id, 1u);
    EXPECT_EQ(a.name, u"A");
    EXPECT_EQ(a.av_weight, 120u);
    ASSERT_EQ(a.bays.size(), 2u);
    EXPECT_EQ(a.bays[0].map_object_id, s.n.bay(s.a, 0));
    EXPECT_EQ(a.bays[1].map_object_id, s.n.bay(s.a, 1));
    EXPECT_EQ(a.bays[1].station, &a);
    EXPECT_TRUE(network->Stations()[4].bays.empty());
    EXPECT_EQ(network->BayCount(), 5u);
    EXPECT_EQ(network->StationByRow(0), nullptr);
    EXPECT_EQ(network->StationByRow(6), nullptr);
    EXPECT_EQ(network->StationByRow(5), &network->Stations()[4]);

    // A pair listed twice and both ways is one link on each side, with the
    // lightest weight; a walk to itself is no link.
    ASSERT_EQ(link_rows(a), (std::vector<uint32_t>{2}));
    EXPECT_EQ(a.links[0].weight, 40u);
    EXPECT_EQ(a.links[0].owner, &a);
    EXPECT_EQ(link_rows(network->Stations()[1]), (std::vector<uint32_t>{1}));
    EXPECT_EQ(network->Stations()[1].links[0].weight, 40u);
    EXPECT_TRUE(network->Stations()[2].links.empty());
    EXPECT_EQ(link_rows(network->Stations()[4]), (std::vector<uint32_t>{4}));
}

TEST(Network, RoutesAreRingsOfSegments) {
    small_net s;
    net_file f(s.n);
    auto network = f.network();
    ASSERT_EQ(network->Routes().size(), 4u);
    const DBRecRoute& r1 = network->Routes()[0];
    EXPECT_EQ(r1.id, 1u);
    EXPECT_EQ(r1.name, u"R1");
    EXPECT_EQ(r1.type, 1);
    EXPECT_EQ(r1.first, &network->Stations()[0]);
    EXPECT_EQ(r1.last, &network->Stations()[2]);
    EXPECT_TRUE(r1.IsTerminal(&network->Stations()[2]));
    EXPECT_FALSE(r1.IsTerminal(&network->Stations()[1]));
    ASSERT_EQ(r1.segments.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(r1.segments[k].id, k + 1);
        EXPECT_EQ(r1.segments[k].route, &r1);
        EXPECT_EQ(r1.segments[k].next, &r1.segments[(k + 1) % 4]);
        EXPECT_EQ(r1.segments[k].previous, &r1.segments[(k + 3) % 4]);
    }
    EXPECT_EQ(r1.segments[0].end_bay, &network->Stations()[1].bays[0]);
    EXPECT_EQ(r1.segments[3].end_bay, &network->Stations()[0].bays[1]);
    EXPECT_EQ(r1.segments[0].weight_std, 100u);
    EXPECT_EQ(r1.segments[0].weight_avg, 90u);
    EXPECT_EQ(r1.segments[1].map_objects.items(), (std::vector<uint32_t>{s.p2}));
    EXPECT_TRUE(r1.segments[2].map_objects.empty());

    // A ring of one segment points at itself both ways.
    const DBRecRoute& r3 = network->Routes()[2];
    ASSERT_EQ(r3.segments.size(), 1u);
    EXPECT_EQ(r3.segments[0].next, &r3.segments[0]);
    EXPECT_EQ(r3.segments[0].previous, &r3.segments[0]);
    EXPECT_TRUE(network->Routes()[3].segments.empty());

    // B's bay sees two segments of R1 arrive; D's bay one of R2 and R3, by route.
    const auto& b_bay = network->Stations()[1].bays[0];
    ASSERT_EQ(b_bay.arriving.size(), 2u);
    EXPECT_EQ(b_bay.arriving[0], &r1.segments[0]);
    EXPECT_EQ(b_bay.arriving[1], &r1.segments[2]);
    const auto& d_bay = network->Stations()[3].bays[0];
    ASSERT_EQ(d_bay.arriving.size(), 2u);
    EXPECT_EQ(d_bay.arriving[0]->route->id, 2u);
    EXPECT_EQ(d_bay.arriving[1]->route->id, 3u);
}

// What the search reads off a segment without walking the ring: its route's
// position, the bays before and after its end, and how many segments on its
// vehicle still rides before a terminal (the ring's length on a route whose
// terminals it never reaches).
TEST(Network, HowFarAVehicleRidesOn) {
    net n;
    uint32_t a = n.station(u"A"), b = n.station(u"B"), c = n.station(u"C"),
             d = n.station(u"D"), e = n.station(u"E", 100, 0);
    // L: A -> B -> C -> D -> C -> B -> A, terminals A and D.
    n.route(u"L", 1, a, d,
            {{n.bay(b), 10}, {n.bay(c), 10}, {n.bay(d), 10}, {n.bay(c), 10}, {n.bay(b), 10},
             {n.bay(a), 10}});
    // O: a ring B -> C -> D whose terminal E has no bay.
    n.route(u"O", 1, e, e, {{n.bay(c), 10}, {n.bay(d), 10}, {n.bay(b), 10}});
    net_file f(n);
    auto network = f.network();
    ASSERT_EQ(network->Routes().size(), 2u);
    const DBRecRoute& l = network->Routes()[0];
    const DBRecRoute& o = network->Routes()[1];
    ASSERT_EQ(l.segments.size(), 6u);
    ASSERT_EQ(o.segments.size(), 3u);
    const uint32_t l_left[] = {2, 1, 0, 2, 1, 0};
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(l.segments[k].run_left, l_left[k]) << k;
        EXPECT_EQ(l.segments[k].route_index, 0u);
        EXPECT_EQ(l.segments[k].bay_before, l.segments[(k + 5) % 6].end_bay) << k;
        EXPECT_EQ(l.segments[k].bay_after, l.segments[(k + 1) % 6].end_bay) << k;
    }
    for (const auto& seg : o.segments) {
        EXPECT_EQ(seg.run_left, 3u);
        EXPECT_EQ(seg.route_index, 1u);
    }
}

TEST(Network, TransferRoutesIncludeWalkingNeighbours) {
    small_net s;
    // R5 serves only E, which shares no station with any route but walks to D.
    uint32_t f_ = s.n.station(u"F");
    s.n.route(u"R5", 1, s.e, f_, {{s.n.bay(f_), 10}, {s.n.bay(s.a, 0), 10}});
    net_file f(s.n);
    auto network = f.network();
    const auto& routes = network->Routes();
    // R1 meets R2 at C; R2 meets R3 at D; R5 reaches A (R1, the walk to B: R1).
    EXPECT_EQ(route_rows(routes[0].transfer_routes), (std::vector<uint32_t>{2, 5}));
    EXPECT_EQ(route_rows(routes[1].transfer_routes), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(route_rows(routes[2].transfer_routes), (std::vector<uint32_t>{2}));
    EXPECT_TRUE(routes[3].transfer_routes.empty());
    EXPECT_EQ(route_rows(routes[4].transfer_routes), (std::vector<uint32_t>{1}));

    // Two routes that share no station, one walk apart.
    net n2;
    uint32_t x = n2.station(u"X"), y = n2.station(u"Y"), z = n2.station(u"Z"), w = n2.station(u"W");
    n2.route(u"Rx", 1, x, y, {{n2.bay(y), 10}, {n2.bay(x), 10}});
    n2.route(u"Rz", 1, z, w, {{n2.bay(w), 10}, {n2.bay(z), 10}});
    n2.walk(y, z, 100);
    net_file f2(n2);
    auto net2 = f2.network();
    EXPECT_EQ(route_rows(net2->Routes()[0].transfer_routes), (std::vector<uint32_t>{2}));
    EXPECT_EQ(route_rows(net2->Routes()[1].transfer_routes), (std::vector<uint32_t>{1}));
}

TEST(Network, BayListedUnderTwoStations) {
    net n;
    uint32_t a = n.station(u"A"), b = n.station(u"B"), c = n.station(u"C");
    // C lists A's bay as its own second bay.
    n.model.stations[c - 1].bays.push_back(n.bay(a));
    n.route(u"R", 1, a, b, {{n.bay(b), 10}, {n.bay(a), 10}});
    net_file f(n);
    auto network = f.network();
    const auto& sa = network->Stations()[0];
    const auto& sc = network->Stations()[2];
    ASSERT_EQ(sc.bays.size(), 2u);
    EXPECT_EQ(sc.bays[0].map_object_id, n.bay(a));  // ascending in the index
    // The segment ending at the shared bay arrives at A's bay, not C's.
    EXPECT_EQ(network->Routes()[0].segments[1].end_bay, &sa.bays[0]);
    EXPECT_EQ(sa.bays[0].arriving.size(), 1u);
    EXPECT_TRUE(sc.bays[0].arriving.empty());
}

TEST(Network, TransferCostFromTheOptions) {
    struct {
        bool opt;
        std::optional<uint32_t> trchc;
        uint32_t expected;
    } cases[] = {{true, 7000, 7000}, {true, 0, 0}, {true, std::nullopt, 5000}, {false, 9, 5000}};
    for (const auto& c : cases) {
        small_net s;
        s.n.with_opt = c.opt;
        s.n.trchc = c.trchc;
        net_file f(s.n);
        EXPECT_EQ(f.network()->TransferCost(), c.expected);
    }
}

// The build refuses what it cannot build, with the exact texts.
TEST(Network, BuildErrors) {
    auto error_of = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    };
    EXPECT_EQ(error_of([] { Network::Create(nullptr); }), "datafile not specified");
    {
        net_file f(std::nullopt);
        EXPECT_EQ(error_of([&] { f.network(); }), "no db in database");
    }
    for (const char* section : {"station_name", "tr_route", "tr_segment", "tr_st_dist",
                                "station_to_map", "segment_to_map"}) {
        small_net s;
        net_file f(s.n, [&](citywriter::named_sections& x) { drop(x, section); });
        EXPECT_EQ(error_of([&] { f.network(); }), "insufficient route data") << section;
    }
    // Without "mapbay_to_route" (which the router does not read) it builds.
    {
        small_net s;
        net_file f(s.n, [](citywriter::named_sections& x) { drop(x, "mapbay_to_route"); });
        EXPECT_EQ(f.network()->Routes().size(), 4u);
    }
    // Row numbers outside the tables, and a segment ending at no bay.
    struct edit {
        const char* what;
        std::function<void(small_net&)> f;
    } edits[] = {
        {"walk from 0", [](small_net& s) { s.n.walk(0, 1, 5); }},
        {"walk to 6", [](small_net& s) { s.n.walk(1, 6, 5); }},
        {"walk from 9", [](small_net& s) { s.n.walk(9, 1, 5); }},
        {"first 0", [](small_net& s) { s.n.model.routes[1].first = 0; }},
        {"last 6", [](small_net& s) { s.n.model.routes[0].last = 6; }},
        {"route 0", [](small_net& s) { s.n.model.segments[0].route = 0; }},
        {"route 5", [](small_net& s) { s.n.model.segments.back().route = 5; }},
        {"endbay 77", [](small_net& s) { s.n.model.segments[1].endbay = 77; }},
        {"endbay 0", [](small_net& s) { s.n.model.segments[1].endbay = 0; }},
    };
    for (const auto& e : edits) {
        small_net s;
        e.f(s);
        net_file f(s.n);
        EXPECT_EQ(error_of([&] { f.network(); }), "insufficient route data") << e.what;
    }
    // A damaged index reports the index's own error: segment 1 with a group
    // of one byte holding a two-byte map object id (01 01 81 2C).
    {
        citywriter::bytes data = {0x01, 0x01, 0x81, 0x2C}, xdir;
        citywriter::put_u32le(xdir, 1);
        citywriter::put_u32le(xdir, 0);
        citywriter::put_u32le(xdir, 2);
        citywriter::put_u32le(xdir, 4);
        citywriter::block_directory_writer w;
        w.add("data", data).add("xdir", xdir);
        small_net s;
        net_file f(s.n,
                   [&](citywriter::named_sections& x) { put(x, "segment_to_map", w.finish()); });
        EXPECT_EQ(error_of([&] { f.network(); }), "data corrupted");
    }
    // Sixteen bytes written over the segment or walk table, anywhere: the
    // build refuses the data or reads every row, never a network with rows
    // missing (a scan that ends early once gave every route no segments and
    // every query no journey).
    for (const char* section : {"tr_segment", "tr_st_dist"}) {
        small_net s;
        citywriter::bytes whole;
        {
            net_file f(s.n, [&](citywriter::named_sections& x) {
                for (const auto& e : x)
                    if (e.first == section) whole = e.second;
            });
        }
        ASSERT_FALSE(whole.empty()) << section;
        for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF)})
            for (std::size_t at = 0; at < whole.size(); at += 16) {
                citywriter::bytes damaged = whole;
                for (std::size_t i = at; i < std::min(at + 16, damaged.size()); ++i)
                    damaged[i] = fill;
                net_file f(s.n, [&](citywriter::named_sections& x) { put(x, section, damaged); });
                std::shared_ptr<const Network> network;
                try {
                    network = f.network();
                } catch (const std::exception&) {
                    continue;  // refused: the rows could not be read
                }
                const std::string where = std::string(section) + " at " + std::to_string(at);
                ASSERT_EQ(network->Routes().size(), 4u) << where;
                std::size_t segments = 0, links = 0;
                for (const auto& r : network->Routes()) segments += r.segments.size();
                for (const auto& st : network->Stations()) links += st.links.size();
                EXPECT_EQ(segments, 7u) << where;
                EXPECT_EQ(links, 4u) << where;
            }
    }
    // A station table of one row fewer than the walks and routes name.
    {
        small_net s;
        citywriter::city_model shorter = s.n.model;
        shorter.stations.pop_back();
        net_file f(s.n, [&](citywriter::named_sections& x) {
            put(x, "station_name", citywriter::station_name_section(shorter));
        });
        EXPECT_EQ(error_of([&] { f.network(); }), "insufficient route data");
    }
}

}  // namespace
