// The least rest of a journey from a search state, on small networks: the
// costs, the transfers, the terminals that end a vehicle's run, and the
// bays from which the other side cannot be reached at all.
#include <gtest/gtest.h>

#include "tests/transport/network_fixture.h"
#include "transport/reach_bounds.h"

using namespace transport_test;
using NorvRouter::CostBound;
using NorvRouter::ReachBounds;

namespace {

struct bounds {
    explicit bounds(const net& n) : file(n), network(file.network()), reach(*network) {}
    const NorvRouter::DBRecStation* station(uint32_t row) const {
        return network->StationByRow(row);
    }
    const NorvRouter::DBRecBay* bay(uint32_t row) const { return &station(row)->bays[0]; }
    // The segment of route `route` whose hop ends at the station, the k-th
    // in the ring.
    const NorvRouter::DBRecSegment* into(uint32_t route, uint32_t row, int k = 0) const {
        for (const auto& s : network->Routes()[route - 1].segments)
            if (s.end_bay->station->id == row && k-- == 0) return &s;
        return nullptr;
    }
    void compute(uint32_t far_side_row, bool forward) {
        std::vector<uint8_t> allowed(network->Routes().size(), 1);
        NorvRouter::StationSet far;
        far.insert(station(far_side_row));
        far.normalize();
        reach.Compute(allowed, far, forward, network->TransferCost());
    }
    net_file file;
    std::shared_ptr<const NorvRouter::Network> network;
    ReachBounds reach;
};

std::string text(bool reached, const CostBound& b) {
    if (!reached) return "unreached";
    return std::to_string(b.cost_std) + "/" + std::to_string(b.cost_avg) + " transfers " +
           std::to_string(b.transfers);
}

std::string boarding(const bounds& b, uint32_t row) {
    CostBound c;
    const bool reached = b.reach.Boarding(b.bay(row), c);
    return text(reached, c);
}

std::string ride(const bounds& b, const NorvRouter::DBRecSegment* s) {
    CostBound c;
    const bool reached = b.reach.Ride(s, c);
    return text(reached, c);
}

}  // namespace

// R1 runs A - B - C and back (terminals A and C), R2 from B to G and back,
// R3 between D and F only.
TEST(ReachBounds, CostsTransfersTerminalsAndCutOffBays) {
    net n;
    uint32_t a = n.station(u"A"), b = n.station(u"B", 700), c = n.station(u"C"),
             g = n.station(u"G"), d = n.station(u"D"), f = n.station(u"F");
    n.route(u"R1", 1, a, c,
            {{n.bay(b), 100, 150}, {n.bay(c), 200, 250}, {n.bay(b), 200, 250},
             {n.bay(a), 100, 150}});
    n.route(u"R2", 1, b, g, {{n.bay(g), 1000, 1000}, {n.bay(b), 1000, 1000}});
    n.route(u"R3", 1, d, f, {{n.bay(f)}, {n.bay(d)}});
    bounds to_c(n);
    to_c.compute(c, true);
    EXPECT_EQ(boarding(to_c, a), "300/400 transfers 0");
    EXPECT_EQ(boarding(to_c, b), "200/250 transfers 0");
    EXPECT_EQ(ride(to_c, to_c.into(1, b)), "200/250 transfers 0");
    // Back from G: G -> B, a transfer, B -> C.
    EXPECT_EQ(boarding(to_c, g), "6200/6250 transfers 1");
    EXPECT_EQ(boarding(to_c, d), "unreached");
    EXPECT_EQ(ride(to_c, to_c.into(3, f)), "unreached");

    // Riding into B from C the vehicle runs on to A only: C is a terminal,
    // so riding into B from A, the way to A goes through a change at B.
    bounds to_a(n);
    to_a.compute(a, true);
    EXPECT_EQ(ride(to_a, to_a.into(1, b, 1)), "100/150 transfers 0");
    EXPECT_EQ(ride(to_a, to_a.into(1, b, 0)), "5100/5150 transfers 1");

    // Backward the costs run from the start set: arriving at C from A, and
    // riding on from B towards C, the vehicle from A staying on at B.
    bounds from_a(n);
    from_a.compute(a, false);
    EXPECT_EQ(boarding(from_a, c), "300/400 transfers 0");
    EXPECT_EQ(boarding(from_a, g), "6100/6150 transfers 1");
    EXPECT_EQ(ride(from_a, from_a.into(1, b, 0)), "100/150 transfers 0");
    EXPECT_EQ(boarding(from_a, f), "unreached");
}
