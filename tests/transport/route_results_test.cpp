// The accumulator of journeys: the bound, fullness, merging of journeys
// through the same stations and the result order.
#include <gtest/gtest.h>

#include "tests/transport/network_fixture.h"
#include "transport/route_results.h"

using namespace transport_test;
using NorvRouter::CResultRouteDrive;
using NorvRouter::CResultRouteStation;
using NorvRouter::CRoute;
using NorvRouter::CRouteAccumulator;
using NorvRouter::CRouteLabel;

namespace {

// Stations A, B, C; routes 1 and 3 of type 1, route 2 of type 2 (their
// rings do not matter here).
class Results : public ::testing::Test {
protected:
    Results() {
        a_ = n_.station(u"A");
        b_ = n_.station(u"B");
        c_ = n_.station(u"C");
        n_.route(u"R1", 1, a_, c_, {{n_.bay(c_)}, {n_.bay(a_)}});
        n_.route(u"R2", 2, a_, c_, {{n_.bay(c_)}, {n_.bay(a_)}});
        n_.route(u"R3", 1, a_, b_, {{n_.bay(b_)}, {n_.bay(a_)}});
        file_ = std::make_unique<net_file>(n_);
        network_ = file_->network();
    }

    std::shared_ptr<CResultRouteStation> station(uint32_t row, int32_t kind) {
        return std::make_shared<CResultRouteStation>(network_, &network_->Stations()[row - 1],
                                                     kind);
    }
    std::shared_ptr<CResultRouteDrive> ride(std::vector<uint32_t> routes,
                                            std::vector<uint32_t> objects,
                                            std::vector<uint32_t> stops) {
        auto d = std::make_shared<CResultRouteDrive>(network_);
        for (uint32_t r : routes) {
            const auto* route = &network_->Routes()[r - 1];
            d->routes_by_type[route->type].insert(route);
        }
        d->map_objects.insert(objects.begin(), objects.end());
        d->stops.insert(stops.begin(), stops.end());
        return d;
    }
    static CRouteLabel label(uint32_t cost, uint32_t transfers = 0, uint32_t walks = 0) {
        CRouteLabel l(5000);
        l.unset = false;
        l.cost_std = l.cost_avg = cost;
        l.transfers = transfers;
        l.walks = walks;
        return l;
    }
    // A -> C in one ride.
    std::shared_ptr<CRoute> direct(uint32_t route, uint32_t cost,
                                   std::vector<uint32_t> objects = {7}) {
        auto j = std::make_shared<CRoute>();
        j->label = label(cost);
        j->parts = {station(c_, CResultRouteStation::kEnd), ride({route}, objects, {1001, 1003}),
                    station(a_, CResultRouteStation::kStart)};
        j->CollectRoutes();
        return j;
    }
    // A -> B -> C with a change at B.
    std::shared_ptr<CRoute> changing(uint32_t cost) {
        auto j = std::make_shared<CRoute>();
        j->label = label(cost, 1);
        j->parts = {station(c_, CResultRouteStation::kEnd), ride({2}, {8}, {1002, 1003}),
                    station(b_, CResultRouteStation::kTransfer), ride({3}, {9}, {1001, 1002}),
                    station(a_, CResultRouteStation::kStart)};
        j->CollectRoutes();
        return j;
    }

    net n_;
    uint32_t a_, b_, c_;
    std::unique_ptr<net_file> file_;
    std::shared_ptr<const NorvRouter::Network> network_;
};

std::vector<std::string> rides_of(const CRoute& j) {
    std::vector<std::string> out;
    for (const auto& p : j.parts)
        if (const auto* d = dynamic_cast<const CResultRouteDrive*>(p.get())) {
            std::string stops;
            for (uint32_t s : d->stops) stops += (stops.empty() ? "" : ",") + std::to_string(s);
            out.push_back(routes_of(*d) + " stops=" + stops);
        } else {
            out.push_back("station");
        }
    return out;
}

TEST_F(Results, TheBoundAcceptsAndDrops) {
    CRouteAccumulator acc(network_);
    EXPECT_TRUE(acc.bound.unset);
    acc.Add(direct(1, 90000));  // the first is always taken
    ASSERT_EQ(acc.journeys.size(), 1u);
    acc.Add(direct(2, 120000));  // beyond 110 % and one slack of cost_std, 120 % of cost_avg
    EXPECT_EQ(acc.journeys.size(), 1u);
    acc.Add(direct(2, 95000));
    EXPECT_EQ(acc.journeys.size(), 2u);
    // A journey with fewer transfers is always taken ... and one with more,
    // when it is much cheaper, lowers the bound so far that the others go.
    acc.Add(changing(20000));
    ASSERT_EQ(acc.journeys.size(), 1u);
    EXPECT_EQ(acc.journeys[0]->label.transfers, 1u);
    EXPECT_EQ(acc.bound.cost_std, 20000u);
    EXPECT_EQ(acc.bound.transfers, 0u);
    acc.Add(direct(1, 24000));  // within one slack of the bound: taken
    EXPECT_EQ(acc.journeys.size(), 2u);
    EXPECT_EQ(acc.CollectUsedRoutes().size(), 3u);
}

TEST_F(Results, FullAtSixteen) {
    CRouteAccumulator acc(network_);
    for (int k = 0; k < 15; ++k) acc.Add(direct(1, 1000));
    EXPECT_FALSE(acc.IsFull());
    acc.Add(direct(1, 1000));
    EXPECT_TRUE(acc.IsFull());
    acc.Add(direct(1, 1000));  // the accumulator itself takes more
    EXPECT_EQ(acc.journeys.size(), 17u);
}

TEST_F(Results, FinishMergesJourneysThroughTheSameStations) {
    CRouteAccumulator acc(network_);
    acc.journeys = {direct(1, 1000, {7}), changing(5900),
                    direct(2, 900, {7}),    // the same line pieces: one ride, both routes
                    direct(3, 1100, {5})};  // other line pieces: a second ride beside the first
    acc.Finish();
    ASSERT_EQ(acc.journeys.size(), 2u);
    const CRoute& first = *acc.journeys[0];
    EXPECT_EQ(rides_of(first), (std::vector<std::string>{"station", "1:1;2:2 stops=1001,1003",
                                                         "1:3 stops=1001,1003", "station"}));
    EXPECT_EQ(first.label.cost_std, 900u);  // the merged bound of the two
    EXPECT_EQ(first.used_routes.size(), 3u);
    EXPECT_EQ(acc.journeys[1]->label.transfers, 1u);
}

TEST_F(Results, FinishOrdersByTransfersWalksAndCost) {
    CRouteAccumulator acc(network_);
    auto walk = changing(6000);
    walk->label.walks = 1;
    walk->parts[2] = station(c_, CResultRouteStation::kTransfer);  // through other stations
    auto a = changing(6200), b = changing(6100);
    b->parts[2] = station(b_, CResultRouteStation::kWalkTarget);  // not mergeable with a
    acc.journeys = {walk, a, b, direct(1, 9000, {1}), direct(2, 9000, {2})};
    acc.Finish();
    // The two direct journeys merge (other pieces: two rides); then the
    // changes by cost, the walk last.
    ASSERT_EQ(acc.journeys.size(), 4u);
    EXPECT_EQ(acc.journeys[0]->label.transfers, 0u);
    EXPECT_EQ(acc.journeys[1], b);
    EXPECT_EQ(acc.journeys[2], a);
    EXPECT_EQ(acc.journeys[3], walk);
    // Ties keep the order the search offered them in.
    CRouteAccumulator tie(network_);
    auto x = direct(1, 5000, {1}), y = changing(5000);
    y->label.transfers = 0;
    tie.journeys = {x, y};
    tie.Finish();
    EXPECT_EQ(tie.journeys[0], x);
    tie.journeys = {y, x};
    tie.Finish();
    EXPECT_EQ(tie.journeys[0], y);
}

}  // namespace
