// norv-inspect route and network: the exact output contract and the errors.
#include <gtest/gtest.h>

#include "tests/transport/network_fixture.h"

using namespace transport_test;

namespace {

// Stations 1 A (bay 1001), 2 B (1002, 1003), 3 C (1004), 4 D (1005), 5 E;
// R1 (bus) A -> B's first bay, R2 (tram) from B's second bay to C; a walk
// C - D listed both ways with two weights.
net sample() {
    net n;
    // Ids follow the order of these calls: stations 1 to 5, bays 1001 to 1005 and, below, pieces
    // 5001 and 5002. The expected texts spell them out, so a station added in the middle shifts
    // them all.
    uint32_t a = n.station(u"A", 120), b = n.station(u"B", 130, 2), c = n.station(u"C", 140),
             d = n.station(u"D", 150);
    n.station(u"E", 160, 0);
    uint32_t p1 = n.piece(), p2 = n.piece();
    // Each hop names the bay it ends at, and the last one returns to the first terminal, which
    // closes the loop out and back.
    n.route(u"Автобус 1", 1, a, b, {{n.bay(b, 0), 100, 0, {p1}}, {n.bay(a), 100, 0, {p1}}});
    n.route(u"Tram 2", 3, b, c, {{n.bay(c), 200, 0, {p2}}, {n.bay(b, 1), 200, 0, {p2}}});
    n.walk(c, d, 500);
    n.walk(d, c, 600);
    return n;
}

TEST(InspectRoute, Journeys) {
    net_file f(sample());
    auto r = inspect("route " + f.path() + " 1 3");
    EXPECT_EQ(r.status, 0) << r.out;
    // Parts run from the destination back to the start, but the stops inside a ride are in travel
    // order. The change at B is between bays: route 1 arrives at 1002 and route 2 leaves from
    // 1003.
    EXPECT_EQ(r.out,
              "journeys 1\n"
              "journey 1 transfers=1 walks=0 cost_std=5430 cost_avg=5430 bay_parts=4\n"
              "  station 2 3 C\n"
              "  ride 3:2 stops=1003,1004 objects=5002\n"
              "  station 5 2 B\n"
              "  ride 1:1 stops=1001,1002 objects=5001\n"
              "  station 1 1 A\n");
    // C and D are joined by a walk, so the start and end sets share a station and no search is
    // needed; this is an answer, not an error.
    r = inspect("route " + f.path() + " 3 4");
    EXPECT_EQ(r.out, "overlap\n");
    EXPECT_EQ(r.status, 0);
    // E has no bays and no walks, so nothing reaches it; an empty result still exits with 0.
    r = inspect("route " + f.path() + " 1 5");
    EXPECT_EQ(r.out, "journeys 0\n");
    EXPECT_EQ(r.status, 0);
}

TEST(InspectRoute, Network) {
    net_file f(sample());
    auto r = inspect("network " + f.path());
    EXPECT_EQ(r.status, 0) << r.out;
    // The rows of 500 and 600 between C and D come out as one link at each end, both with 500.
    EXPECT_EQ(r.out,
              "station 1 A av_weight=120 bays=1001 links=-\n"
              "station 2 B av_weight=130 bays=1002,1003 links=-\n"
              "station 3 C av_weight=140 bays=1004 links=4:500\n"
              "station 4 D av_weight=150 bays=1005 links=3:500\n"
              "station 5 E av_weight=160 bays=- links=-\n"
              "route 1 1 Автобус 1 first=1 last=2 segments=2 transfers=2\n"
              "route 2 3 Tram 2 first=2 last=3 segments=2 transfers=1\n");
}

TEST(InspectRoute, Errors) {
    net_file f(sample());
    net_file missing(sample(), [](citywriter::named_sections& s) { drop(s, "tr_st_dist"); });
    net_file no_data(std::nullopt);
    struct {
        // Stations 0 and 6 lie just outside the valid ids 1 to 5.
        std::string args, out;
    } cases[] = {
        {"route " + f.path() + " 1 6", "error: no station 6\n"},
        {"route " + f.path() + " 0 1", "error: no station 0\n"},
        {"route " + missing.path() + " 1 2", "error: insufficient route data\n"},
        {"network " + missing.path(), "error: insufficient route data\n"},
        {"route " + no_data.path() + " 1 2", "error: no db in database\n"},
        {"network " + no_data.path(), "error: no db in database\n"},
    };
    for (const auto& c : cases) {
        auto r = inspect(c.args);
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.status, 1) << c.args;
    }
    // Bad arguments are errors too.
    for (const std::string& args : {"route " + f.path() + " 1", "route " + f.path() + " 1 x",
                                    "route " + f.path() + " -1 2", std::string("network")}) {
        auto r = inspect(args);
        EXPECT_EQ(r.status, 1) << args;
        // Searching back from position 0 can match only at the very start, so the prefix is fixed
        // while the wording after it stays free.
        EXPECT_EQ(r.out.rfind("error: ", 0), 0u) << args << ": " << r.out;
    }
}

}  // namespace
