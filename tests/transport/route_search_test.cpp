// The route search on small hand-made networks: each case shows one rule of
// the search in the journeys it finds (printed as norv-inspect route prints
// them, destination first).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/transport/network_fixture.h"
#include "tools/citywriter/city_generator.h"
#include "transport/route_bank.h"
#include "transport/route_calculator.h"
#include "transport/route_part.h"
#include "transport/route_results.h"

using namespace transport_test;
using NorvRouter::RouteCalculator;

namespace {

using lines = std::vector<std::string>;

lines search(const std::shared_ptr<const NorvRouter::Network>& network, uint32_t from,
             uint32_t to) {
    auto calc = RouteCalculator::Create(network, from, to);
    if (calc->StartAndEndOverlap()) return {"overlap"};
    auto result = calc->Calculate();
    if (!result) return {"journeys 0"};
    lines out{"journeys " + std::to_string(result->journeys.size())};
    std::size_t k = 0;
    for (const auto& j : result->journeys) {
        const auto& l = j->label;
        out.push_back(
            "journey " + std::to_string(++k) + " transfers=" + std::to_string(l.transfers) +
            " walks=" + std::to_string(l.walks) + " cost_std=" + std::to_string(l.cost_std) +
            " cost_avg=" + std::to_string(l.cost_avg) +
            " bay_parts=" + std::to_string(l.bay_parts));
        for (const std::string& p : describe(*j)) out.push_back("  " + p);
    }
    return out;
}

lines search(const net& n, uint32_t from, uint32_t to) {
    net_file f(n);
    return search(f.network(), from, to);
}

std::string text(const lines& l) {
    std::string s;
    for (const auto& x : l) s += x + "\n";
    return s;
}

#define EXPECT_JOURNEYS(actual, ...) EXPECT_EQ(text(actual), text(lines{__VA_ARGS__}))

TEST(RouteSearch, StartAndEndOverlap) {
    net n;
    uint32_t a = n.station(u"A"), b = n.station(u"B"), c = n.station(u"C");
    n.route(u"R", 1, a, c, {{n.bay(b)}, {n.bay(c)}, {n.bay(a)}});
    n.walk(a, b, 50);
    net_file f(n);
    auto network = f.network();
    EXPECT_TRUE(RouteCalculator::Create(network, a, a)->StartAndEndOverlap());
    EXPECT_TRUE(RouteCalculator::Create(network, a, b)->StartAndEndOverlap());
    EXPECT_TRUE(RouteCalculator::Create(network, b, a)->StartAndEndOverlap());
    EXPECT_FALSE(RouteCalculator::Create(network, a, c)->StartAndEndOverlap());
    // C's start set is {C}; A's end set {A, B}.
    auto calc = RouteCalculator::Create(network, c, a);
    EXPECT_EQ(calc->start_set().size(), 1u);
    EXPECT_EQ(calc->end_set().size(), 2u);
    try {
        RouteCalculator::Create(network, 4, 1);
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "no station 4");
    }
    EXPECT_THROW(RouteCalculator::Create(network, 1, 0), std::out_of_range);
}

// A -> B -> C and back, first A, last C.
TEST(RouteSearch, DirectRideBoardsFree) {
    net n;
    uint32_t a = n.station(u"A"), b = n.station(u"B"), c = n.station(u"C");
    uint32_t p1 = n.piece(), p2 = n.piece();
    n.route(u"R1", 1, a, c,
            {{n.bay(b), 100, 90, {p1}},
             {n.bay(c), 110, 80, {p2}},
             {n.bay(b), 100, 100, {p2}},
             {n.bay(a), 100, 100, {p1}}});
    EXPECT_JOURNEYS(search(n, a, c), "journeys 1",
                    "journey 1 transfers=0 walks=0 cost_std=210 cost_avg=170 bay_parts=3",
                    "  station 2 3 C", "  ride 1:1 stops=1001,1002,1003 objects=5001,5002",
                    "  station 1 1 A");
    // Backwards along the same ring.
    EXPECT_JOURNEYS(search(n, c, a), "journeys 1",
                    "journey 1 transfers=0 walks=0 cost_std=200 cost_avg=200 bay_parts=3",
                    "  station 2 1 A", "  ride 1:1 stops=1001,1002,1003 objects=5001,5002",
                    "  station 1 3 C");
}

// R1 A -> B, R2 B -> C: a change at B's one bay costs the transfer cost; at
// two bays of B the station's av_weight as well.
TEST(RouteSearch, ChangeAtOneStation) {
    for (uint32_t bays : {1u, 2u}) {
        net n;
        uint32_t a = n.station(u"A"), b = n.station(u"B", 300, bays), c = n.station(u"C");
        n.route(u"R1", 1, a, b, {{n.bay(b), 100}, {n.bay(a), 100}});
        n.route(u"R2", 2, b, c, {{n.bay(c), 120}, {n.bay(b, bays - 1), 120}});
        if (bays == 1)
            EXPECT_JOURNEYS(search(n, a, c), "journeys 1",
                            "journey 1 transfers=1 walks=0 cost_std=5220 cost_avg=5220 bay_parts=4",
                            "  station 2 3 C", "  ride 2:2 stops=1002,1003 objects=-",
                            "  station 5 2 B", "  ride 1:1 stops=1001,1002 objects=-",
                            "  station 1 1 A");
        else
            EXPECT_JOURNEYS(search(n, a, c), "journeys 1",
                            "journey 1 transfers=1 walks=0 cost_std=5520 cost_avg=5520 bay_parts=4",
                            "  station 2 3 C", "  ride 2:2 stops=1003,1004 objects=-",
                            "  station 5 2 B", "  ride 1:1 stops=1001,1002 objects=-",
                            "  station 1 1 A");
    }
}

// R1 A -> B, a walk B - C, R2 C -> D: the walk costs its weight and the next
// boarding the transfer cost, but no av_weight; no transfer part at the walk.
TEST(RouteSearch, WalkingChange) {
    net n;
    uint32_t a = n.station(u"A"), b = n.station(u"B"), c = n.station(u"C"), d = n.station(u"D");
    n.route(u"R1", 1, a, b, {{n.bay(b), 100}, {n.bay(a), 100}});
    n.route(u"R2", 1, c, d, {{n.bay(d), 100}, {n.bay(c), 100}});
    n.walk(c, b, 700);
    EXPECT_JOURNEYS(search(n, a, d), "journeys 1",
                    "journey 1 transfers=1 walks=1 cost_std=5900 cost_avg=5900 bay_parts=4",
                    "  station 2 4 D", "  ride 1:2 stops=1003,1004 objects=-", "  station 3 3 C",
                    "  station 4 2 B", "  ride 1:1 stops=1001,1002 objects=-", "  station 1 1 A");
}

// A ring A -> B -> C -> D -> A with its terminals at A and C: a ride never
// passes C, so B to D takes R1 twice, boarding again where its run ended
// (C's bay is both the terminal and the start of the second hop).
TEST(RouteSearch, RideEndsAtATerminal) {
    net n;
    uint32_t a = n.station(u"A"), b = n.station(u"B"), c = n.station(u"C"), d = n.station(u"D");
    n.route(u"R1", 1, a, c, {{n.bay(b), 100}, {n.bay(c), 100}, {n.bay(d), 100}, {n.bay(a), 100}});
    EXPECT_JOURNEYS(search(n, b, d), "journeys 1",
                    "journey 1 transfers=1 walks=0 cost_std=5200 cost_avg=5200 bay_parts=4",
                    "  station 2 4 D", "  ride 1:1 stops=1003,1004 objects=-", "  station 5 3 C",
                    "  ride 1:1 stops=1002,1003 objects=-", "  station 1 2 B");
    // Through A (a terminal too) from D to B likewise.
    lines back = search(n, d, b);
    ASSERT_GE(back.size(), 2u);
    EXPECT_EQ(back[1], "journey 1 transfers=1 walks=0 cost_std=5200 cost_avg=5200 bay_parts=4");
}

// R1 S -> X (bay 1) -> Y -> X (bay 2) -> E passes X twice; R2 leaves from
// X's second bay.  Riding on through X is allowed; the ride step at X's
// second bay may not be left at when it is expanded, but a join of the two
// directions there does not look at it, so the journey through the loop is
// found beside the one that changes bays at X.
TEST(RouteSearch, RoutePassingAStationTwice) {
    net n;
    uint32_t s = n.station(u"S"), x = n.station(u"X", 300, 2), y = n.station(u"Y"),
             e = n.station(u"E"), z = n.station(u"Z");
    uint32_t p[5];
    for (auto& k : p) k = n.piece();
    n.route(u"R1", 1, s, e,
            {{n.bay(x, 0), 100, 0, {p[0]}},
             {n.bay(y), 100, 0, {p[1]}},
             {n.bay(x, 1), 100, 0, {p[2]}},
             {n.bay(e), 100, 0, {p[3]}},
             {n.bay(s), 100, 0, {p[4]}}});
    n.route(u"R2", 1, x, z, {{n.bay(z), 100}, {n.bay(x, 1), 100}});
    // Through the loop to E in one ride.
    EXPECT_JOURNEYS(
        search(n, s, e), "journeys 1",
        "journey 1 transfers=0 walks=0 cost_std=400 cost_avg=400 bay_parts=5", "  station 2 4 E",
        "  ride 1:1 stops=1001,1002,1003,1004,1005 objects=5001,5002,5003,5004", "  station 1 1 S");
    // To Z: changing bays at X (5500), or round the loop and off at X's
    // second bay (5400); one journey through the same stations, two rides.
    EXPECT_JOURNEYS(search(n, s, z), "journeys 1",
                    "journey 1 transfers=1 walks=0 cost_std=5400 cost_avg=5400 bay_parts=4",
                    "  station 2 5 Z", "  ride 1:2 stops=1003,1006 objects=-", "  station 5 2 X",
                    "  ride 1:1 stops=1001,1002 objects=5001",
                    "  ride 1:1 stops=1001,1002,1003,1004 objects=5001,5002,5003",
                    "  station 1 1 S");
}

// Two routes over the same bays and line pieces ride in one bundle; the leg
// costs what its cheapest route costs over the whole leg (R1 200, R2 210),
// not the cheapest of each hop (100 + 90, which no vehicle rides).
TEST(RouteSearch, BundleOfTwoRoutes) {
    net n;
    uint32_t a = n.station(u"A"), b = n.station(u"B"), c = n.station(u"C");
    uint32_t p1 = n.piece(), p2 = n.piece();
    n.route(u"R1", 1, a, c,
            {{n.bay(b), 100, 0, {p1}},
             {n.bay(c), 100, 0, {p2}},
             {n.bay(b), 100, 0, {p2}},
             {n.bay(a), 100, 0, {p1}}});
    n.route(u"R2", 2, a, c,
            {{n.bay(b), 120, 0, {p1}},
             {n.bay(c), 90, 0, {p2}},
             {n.bay(b), 100, 0, {p2}},
             {n.bay(a), 100, 0, {p1}}});
    EXPECT_JOURNEYS(search(n, a, c), "journeys 1",
                    "journey 1 transfers=0 walks=0 cost_std=200 cost_avg=200 bay_parts=3",
                    "  station 2 3 C", "  ride 1:1;2:2 stops=1001,1002,1003 objects=5001,5002",
                    "  station 1 1 A");
}

// The ride steps the search makes from a boarding at the first station of
// `from` in direction +1: the step to `via` and on to `to`, and the step
// straight to `to`.
struct steps_made {
    NorvRouter::PartRef<NorvRouter::CRoutePartBayNext> first, second, straight;
};
steps_made steps_from(const std::shared_ptr<const NorvRouter::Network>& network, uint32_t from,
                      uint32_t via, uint32_t to, int32_t dir = +1) {
    NorvRouter::CRouteAccumulator accumulator(network);
    NorvRouter::CRouteBank bank(network, dir, &accumulator);
    bank.SetPartner(&bank);
    auto all = std::make_shared<NorvRouter::RouteSet>();
    for (const auto& r : network->Routes()) all->insert(&r);
    all->normalize();
    bank.Reset(all);
    const auto& stations = network->Stations();
    auto bound = NorvRouter::MakePart<NorvRouter::CRoutePartBound>(
        nullptr, dir, &stations[from - 1], network->TransferCost());
    NorvRouter::PartPtr boarding = NorvRouter::MakePart<NorvRouter::CRoutePartBayStart>(
        nullptr, dir, NorvRouter::PartPtr(bound), &stations[from - 1].bays[0]);
    steps_made made;
    made.first = NorvRouter::MakeRideStep(&stations[via - 1].bays[0], boarding, bank);
    if (made.first)
        made.second = NorvRouter::MakeRideStep(&stations[to - 1].bays[0], made.first, bank);
    made.straight = NorvRouter::MakeRideStep(&stations[to - 1].bays[0], boarding, bank);
    return made;
}

std::vector<uint32_t> bundle_rows(const NorvRouter::CRoutePartBayNext& step) {
    std::vector<uint32_t> rows;
    for (const auto& e : step.bundle()) rows.push_back(e.route->id);
    return rows;
}

// A local L (Z -> A -> B -> C) and an express E (A -> C) drawn over the same
// line pieces: the express step takes the local into its bundle, with B as
// the local's intermediate stop, and the local's step B -> C is dropped
// because the express covers the local's two hops in one segment (the
// narrow-path rule); the local's step A -> B stays, as nothing covers it in
// fewer segments.
TEST(RouteSearch, ExpressSkippingAStop) {
    net n;
    uint32_t z = n.station(u"Z"), a = n.station(u"A"), b = n.station(u"B"), c = n.station(u"C");
    uint32_t p0 = n.piece(), p1 = n.piece(), p2 = n.piece();
    n.route(u"E", 1, a, c, {{n.bay(c), 300, 0, {p1, p2}}, {n.bay(a), 300, 0, {p1, p2}}});
    n.route(u"L", 1, z, c,
            {{n.bay(a), 100, 0, {p0}},
             {n.bay(b), 100, 0, {p1}},
             {n.bay(c), 100, 0, {p2}},
             {n.bay(b), 100, 0, {p2}},
             {n.bay(a), 100, 0, {p1}},
             {n.bay(z), 100, 0, {p0}}});
    EXPECT_JOURNEYS(search(n, a, c), "journeys 1",
                    "journey 1 transfers=0 walks=0 cost_std=200 cost_avg=200 bay_parts=2",
                    "  station 2 4 C", "  ride 1:1,2 stops=1002,1003,1004 objects=5002,5003",
                    "  station 1 2 A");
    {
        net_file f(n);
        auto network = f.network();
        auto made = steps_from(network, a, b, c);
        ASSERT_NE(made.first, nullptr);
        EXPECT_EQ(bundle_rows(*made.first), std::vector<uint32_t>{2});
        EXPECT_EQ(made.second, nullptr);
        ASSERT_NE(made.straight, nullptr);
        EXPECT_EQ(bundle_rows(*made.straight), (std::vector<uint32_t>{1, 2}));
        ASSERT_EQ(made.straight->intermediate_stops().size(), 1u);
        EXPECT_EQ(made.straight->intermediate_stops()[0].bay->station->id, b);
        // The leg costs what its cheapest route costs over the whole leg.
        EXPECT_EQ(made.straight->label().cost_std, 200u);
    }
    // When both routes start at A, the local's segment arriving at A's bay
    // is its last hop (B -> A), a segment ending at a terminal: boarding
    // there is a new run, so the express still covers the local's two hops
    // from A and the local's step B -> C is dropped the same way, forward
    // and backward.
    net m;
    a = m.station(u"A");
    b = m.station(u"B");
    c = m.station(u"C");
    p1 = m.piece();
    p2 = m.piece();
    m.route(u"E", 1, a, c, {{m.bay(c), 300, 0, {p1, p2}}, {m.bay(a), 300, 0, {p1, p2}}});
    m.route(u"L", 1, a, c,
            {{m.bay(b), 100, 0, {p1}},
             {m.bay(c), 100, 0, {p2}},
             {m.bay(b), 100, 0, {p2}},
             {m.bay(a), 100, 0, {p1}}});
    EXPECT_JOURNEYS(search(m, a, c), "journeys 1",
                    "journey 1 transfers=0 walks=0 cost_std=200 cost_avg=200 bay_parts=2",
                    "  station 2 3 C", "  ride 1:1,2 stops=1001,1002,1003 objects=5001,5002",
                    "  station 1 1 A");
    EXPECT_JOURNEYS(search(m, c, a), "journeys 1",
                    "journey 1 transfers=0 walks=0 cost_std=200 cost_avg=200 bay_parts=2",
                    "  station 2 1 A", "  ride 1:1,2 stops=1001,1002,1003 objects=5001,5002",
                    "  station 1 3 C");
    net_file f(m);
    auto network = f.network();
    for (int32_t dir : {+1, -1}) {
        // Backward the search starts at C and makes its steps towards A.
        auto made = dir > 0 ? steps_from(network, a, b, c, dir) : steps_from(network, c, b, a, dir);
        ASSERT_NE(made.first, nullptr) << dir;
        EXPECT_EQ(made.second, nullptr) << dir;
        ASSERT_NE(made.straight, nullptr) << dir;
        EXPECT_EQ(bundle_rows(*made.straight), (std::vector<uint32_t>{1, 2})) << dir;
    }
}

// The two directions meet where the backward one rides an express: back
// from E the local L and the express X share the hop C -> E, and from C
// the express's step to A (the local joined to it, since L covers the
// same pieces over B) makes the local's own step B -> A needless.  The
// forward search boards L at T, which X does not serve, so the journey is
// found only when the express's step is mirrored onto the local's chain at
// A: the local alone rides A -> B -> C.  X is in the pass (it meets R1 at
// U) but its own journey costs too much to count.
TEST(RouteSearch, MeetingAnExpressStepOfTheOtherDirection) {
    net n;
    uint32_t s = n.station(u"S"), t = n.station(u"T"), u = n.station(u"U"), a = n.station(u"A"),
             b = n.station(u"B"), c = n.station(u"C"), e = n.station(u"E");
    uint32_t p0 = n.piece(), p1 = n.piece(), p2 = n.piece(), p3 = n.piece();
    n.route(u"R1", 1, s, u,
            {{n.bay(t)}, {n.bay(u)}, {n.bay(t)}, {n.bay(s)}});
    n.route(u"L", 1, t, e,
            {{n.bay(a), 100, 0, {p0}},
             {n.bay(b), 100, 0, {p1}},
             {n.bay(c), 100, 0, {p2}},
             {n.bay(e), 100, 0, {p3}},
             {n.bay(c), 100, 0, {p3}},
             {n.bay(b), 100, 0, {p2}},
             {n.bay(a), 100, 0, {p1}},
             {n.bay(t), 100, 0, {p0}}});
    n.route(u"X", 1, u, e,
            {{n.bay(a), 10000},
             {n.bay(c), 200, 0, {p1, p2}},
             {n.bay(e), 100, 0, {p3}},
             {n.bay(c), 100, 0, {p3}},
             {n.bay(a), 200, 0, {p1, p2}},
             {n.bay(u), 10000}});
    EXPECT_JOURNEYS(search(n, s, e), "journeys 1",
                    "journey 1 transfers=1 walks=0 cost_std=5500 cost_avg=5500 bay_parts=6",
                    "  station 2 7 E",
                    "  ride 1:2 stops=1002,1004,1005,1006,1007 objects=5001,5002,5003,5004",
                    "  station 5 2 T", "  ride 1:1 stops=1001,1002 objects=-", "  station 1 1 S");
}

// A local and an express, neither starting at A or C, on a corridor
// whose hops into A and out of C are drawn on no line piece (segments
// without pieces occur in real files).  The same-path check compares the
// line pieces from a route's segment arriving at the boarding bay on to the
// step, so that segment's own hop counts; with nothing drawn for it the
// check would find the express's pieces in the local's steps and the local's
// in the express's step, drop both, and find no journey from A to C at all.
TEST(RouteSearch, ExpressAndLocalBesideHopsWithoutPieces) {
    net n;
    uint32_t y = n.station(u"Y"), z = n.station(u"Z"), a = n.station(u"A"), b = n.station(u"B"),
             c = n.station(u"C"), d = n.station(u"D"), x = n.station(u"X");
    uint32_t p1 = n.piece(), p2 = n.piece();
    n.route(u"L", 1, z, d,
            {{n.bay(a), 100, 0, {}},
             {n.bay(b), 100, 0, {p1}},
             {n.bay(c), 100, 0, {p2}},
             {n.bay(d), 100, 0, {}},
             {n.bay(c), 100, 0, {}},
             {n.bay(b), 100, 0, {p2}},
             {n.bay(a), 100, 0, {p1}},
             {n.bay(z), 100, 0, {}}});
    n.route(u"E", 1, y, x,
            {{n.bay(a), 300, 0, {}},
             {n.bay(c), 300, 0, {p1, p2}},
             {n.bay(x), 300, 0, {}},
             {n.bay(c), 300, 0, {}},
             {n.bay(a), 300, 0, {p1, p2}},
             {n.bay(y), 300, 0, {}}});
    EXPECT_JOURNEYS(search(n, a, c), "journeys 1",
                    "journey 1 transfers=0 walks=0 cost_std=200 cost_avg=200 bay_parts=2",
                    "  station 2 5 C", "  ride 1:1,2 stops=1003,1004,1005 objects=5001,5002",
                    "  station 1 3 A");
    // Back from C the local's path out to its terminal D and back over the
    // bare hop D -> C has the pieces of the express hop too; it is not one
    // run of the local, so D is no stop of the ride.
    EXPECT_JOURNEYS(search(n, c, a), "journeys 1",
                    "journey 1 transfers=0 walks=0 cost_std=200 cost_avg=200 bay_parts=2",
                    "  station 2 3 A", "  ride 1:1,2 stops=1003,1004,1005 objects=5001,5002",
                    "  station 1 5 C");
}

// Twenty ways from A to Z, each through a station of its own: the search
// stops once it holds 16 journeys or more, none of them merged.
TEST(RouteSearch, SixteenJourneysAndMore) {
    net n;
    uint32_t a = n.station(u"A"), z = n.station(u"Z");
    for (uint32_t k = 0; k < 20; ++k) {
        uint32_t v = n.station(u"V" + std::u16string(1, char16_t(u'a' + k)));
        n.route(u"To", 1, a, v, {{n.bay(v), 100 + k}, {n.bay(a), 100}});
        n.route(u"From", 1, v, z, {{n.bay(z), 100}, {n.bay(v), 100}});
    }
    net_file f(n);
    auto calc = RouteCalculator::Create(f.network(), a, z);
    auto result = calc->Calculate();
    ASSERT_NE(result, nullptr);
    EXPECT_GE(result->journeys.size(), 16u);
    EXPECT_LT(result->journeys.size(), 20u);
    for (std::size_t k = 1; k < result->journeys.size(); ++k)
        EXPECT_FALSE(NorvRouter::CRouteLabel::Less(result->journeys[k]->label,
                                                   result->journeys[k - 1]->label));
    EXPECT_EQ(result->journeys[0]->label.cost_std, 5200u);
}

// A slow direct route and a quick one with a change: the change makes the
// bound so much cheaper that the direct ride falls out of its tolerance.
TEST(RouteSearch, BoundPushesADirectRideOut) {
    net n;
    uint32_t a = n.station(u"A"), v = n.station(u"V"), z = n.station(u"Z");
    n.route(u"Slow", 1, a, z, {{n.bay(z), 100000}, {n.bay(a), 100000}});
    n.route(u"R2", 1, a, v, {{n.bay(v), 1000}, {n.bay(a), 1000}});
    n.route(u"R3", 1, v, z, {{n.bay(z), 1000}, {n.bay(v), 1000}});
    lines found = search(n, a, z);
    EXPECT_JOURNEYS(found, "journeys 1",
                    "journey 1 transfers=1 walks=0 cost_std=7000 cost_avg=7000 bay_parts=4",
                    "  station 2 3 Z", "  ride 1:3 stops=1002,1003 objects=-", "  station 5 2 V",
                    "  ride 1:2 stops=1001,1002 objects=-", "  station 1 1 A");
}

TEST(RouteSearch, NoJourney) {
    net n;
    uint32_t a = n.station(u"A"), b = n.station(u"B"), c = n.station(u"C"), d = n.station(u"D");
    n.route(u"R1", 1, a, b, {{n.bay(b)}, {n.bay(a)}});
    n.route(u"R2", 1, c, d, {{n.bay(d)}, {n.bay(c)}});
    EXPECT_JOURNEYS(search(n, a, d), "journeys 0");
}

TEST(RouteSearch, AbortBeforeTheFirstPass) {
    net n;
    uint32_t a = n.station(u"A"), b = n.station(u"B");
    n.route(u"R1", 1, a, b, {{n.bay(b)}, {n.bay(a)}});
    net_file f(n);
    auto calc = RouteCalculator::Create(f.network(), a, b);
    EXPECT_FALSE(calc->IsAborted());
    calc->Abort();
    EXPECT_TRUE(calc->IsAborted());
    EXPECT_EQ(calc->Calculate(), nullptr);
    EXPECT_EQ(calc->parts_made(), 0u);
}

// An abort from another thread stops a running calculation; whatever it
// found so far is finished as usual.
TEST(RouteSearch, AbortFromAnotherThread) {
    citywriter::city_params p;
    p.seed = 4;
    p.size = 200;
    p.stations = 3000;
    citywriter::city_model model = citywriter::city_model_of(p);
    net n;
    n.model = model;
    net_file f(n);
    auto network = f.network();
    for (int round = 0; round < 3; ++round) {
        auto calc = RouteCalculator::Create(network, 1 + round * 101, 2950 - round * 7);
        std::atomic<bool> started{false};
        std::shared_ptr<NorvRouter::CRouteAccumulator> result;
        std::thread worker([&] {
            started = true;
            result = calc->Calculate();
        });
        while (!started) std::this_thread::yield();
        calc->Abort();
        worker.join();
        EXPECT_TRUE(calc->IsAborted());
        if (result) {
            EXPECT_FALSE(result->journeys.empty());
        }
    }
}

// The network is shared read-only: searches on several threads at once
// find what each finds alone.
TEST(RouteSearch, SearchesOnSeveralThreadsShareOneNetwork) {
    citywriter::city_params p;
    p.seed = 6;
    p.size = 200;
    p.stations = 300;
    net n;
    n.model = citywriter::city_model_of(p);
    net_file f(n);
    auto network = f.network();
    const uint32_t count = uint32_t(network->Stations().size());
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t k = 0; k < 12; ++k)
        pairs.push_back({1 + k * 23 % count, 1 + (count - 1 - k * 17) % count});
    std::vector<std::string> alone, together(pairs.size());
    std::size_t found = 0;
    for (const auto& [a, b] : pairs) {
        alone.push_back(text(search(network, a, b)));
        if (alone.back().rfind("journeys ", 0) == 0 && alone.back() != "journeys 0\n") ++found;
    }
    EXPECT_GE(found, pairs.size() - 2);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t k = t; k < pairs.size(); k += 3)
                together[k] = text(search(network, pairs[k].first, pairs[k].second));
        });
    for (auto& t : threads) t.join();
    for (std::size_t k = 0; k < pairs.size(); ++k) EXPECT_EQ(together[k], alone[k]) << k;
}

// A failure of the search is an error, never "no journeys".
TEST(RouteSearch, FailureIsNoEmptyAnswer) {
    net n;
    uint32_t a = n.station(u"A"), b = n.station(u"B"), c = n.station(u"C");
    n.route(u"R1", 1, a, c, {{n.bay(b)}, {n.bay(c)}, {n.bay(b)}, {n.bay(a)}});
    net_file f(n);
    for (int limit = 0; limit < 2; ++limit) {
        auto calc = RouteCalculator::Create(f.network(), a, c);
        if (limit == 0)
            calc->SetPartLimit(3);
        else
            calc->SetMemoryLimit(0);  // beyond it as soon as the pool holds a chunk
        try {
            calc->Calculate();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "route search too large");
        }
        // The calculator was left as it was: a search without the limit works.
        auto again = RouteCalculator::Create(f.network(), a, c);
        EXPECT_NE(again->Calculate(), nullptr);
    }
}

}  // namespace
