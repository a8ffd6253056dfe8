// Generated networks: the generator makes the cases the search must handle,
// the same seed gives the same network, and the journeys the router finds
// agree with a plain search of the same graph (tests/support/transport_reference.h).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/support/transport_reference.h"
#include "tests/transport/network_fixture.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/random_source.h"
#include "tools/citywriter/transport_generator.h"
#include "transport/route_calculator.h"
#include "transport/route_results.h"

using namespace transport_test;
using NorvRouter::CResultRouteDrive;
using NorvRouter::CResultRouteStation;
using NorvRouter::RouteCalculator;

namespace {

citywriter::city_model generated(uint32_t seed, uint32_t stations) {
    citywriter::city_params p;
    p.seed = seed;
    p.size = 200;
    p.stations = stations;
    return citywriter::city_model_of(p);
}

std::shared_ptr<const NorvRouter::Network> network_of(const citywriter::city_model& m) {
    net n;
    n.model = m;
    net_file f(n);
    return f.network();
}

// What a journey must be, whatever the search found: rides that the listed
// routes can make between the listed stations, counters that match the
// parts, and costs no lower than the plain search's best.
void expect_sound(const NorvRouter::CRoute& j, const RouteCalculator& calc,
                  const norv_test::reference_result& ref, const std::string& where) {
    const auto& parts = j.parts;
    ASSERT_GE(parts.size(), 3u) << where;
    auto station_at = [&](std::size_t i) {
        return dynamic_cast<const CResultRouteStation*>(parts[i].get());
    };
    ASSERT_TRUE(station_at(0) && station_at(0)->kind == CResultRouteStation::kEnd) << where;
    ASSERT_TRUE(station_at(parts.size() - 1) &&
                station_at(parts.size() - 1)->kind == CResultRouteStation::kStart)
        << where;
    EXPECT_TRUE(calc.end_set().contains(station_at(0)->station)) << where;
    EXPECT_TRUE(calc.start_set().contains(station_at(parts.size() - 1)->station)) << where;
    uint32_t legs = 0, walks = 0;
    std::set<const NorvRouter::DBRecStation*> seen;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (const auto* s = station_at(i)) {
            if (s->kind == CResultRouteStation::kWalkTarget) {
                ++walks;
                // The walk is a link of the network.
                const auto* from = station_at(i + 1);
                ASSERT_TRUE(from && from->kind == CResultRouteStation::kWalkSource) << where;
                bool linked = false;
                for (const auto& l : from->station->links) linked |= l.other == s->station;
                EXPECT_TRUE(linked) << where;
            }
            EXPECT_TRUE(seen.insert(s->station).second) << where << ": a station twice";
            continue;
        }
        const auto* ride = dynamic_cast<const CResultRouteDrive*>(parts[i].get());
        ASSERT_TRUE(ride) << where;
        if (i == 0 || !dynamic_cast<const CResultRouteDrive*>(parts[i - 1].get())) ++legs;
        // Alighting at the station before it in the list, boarding at the one after.
        std::size_t a = i, b = i;
        while (!station_at(a)) --a;
        while (!station_at(b)) ++b;
        const auto* off = station_at(a)->station;
        const auto* on = station_at(b)->station;
        auto serves = [](const NorvRouter::DBRecRoute* r, const NorvRouter::DBRecStation* s) {
            for (const auto& bay : s->bays)
                for (const auto* seg : bay.arriving)
                    if (seg->route == r) return true;
            return false;
        };
        for (const auto& [type, routes] : ride->routes_by_type)
            for (const auto* r : routes) {
                EXPECT_EQ(r->type, type) << where;
                EXPECT_TRUE(serves(r, on) && serves(r, off)) << where << ": route " << r->id;
            }
        EXPECT_FALSE(ride->stops.empty()) << where;
    }
    EXPECT_EQ(j.label.transfers + 1, legs) << where;
    EXPECT_EQ(j.label.walks, walks) << where;
    EXPECT_GE(j.label.cost_std, ref.cost_std) << where;
    EXPECT_GE(j.label.transfers, ref.transfers) << where;
}

// Random pairs of stations: every journey is sound, and wherever a journey
// under the journey rules exists (the rules search finds one) the router
// finds journeys; mostly its first journey has as few transfers as any.
TEST(GeneratedNetwork, AgreesWithAPlainSearch) {
    struct {
        uint32_t seed, stations, pairs;
    } cases[] = {{7, 300, 100}, {11, 1000, 30}, {7, 3000, 15}};
    for (const auto& c : cases) {
        auto network = network_of(generated(c.seed, c.stations));
        citywriter::random_source rnd(c.stations);
        uint32_t found = 0, fewest = 0, exists = 0;
        for (uint32_t k = 0; k < c.pairs; ++k) {
            uint32_t from = 1 + rnd.below(c.stations), to = 1 + rnd.below(c.stations);
            auto calc = RouteCalculator::Create(network, from, to);
            if (calc->StartAndEndOverlap()) continue;
            std::string where = std::to_string(c.stations) + ": " + std::to_string(from) + " -> " +
                                std::to_string(to);
            auto ref = norv_test::reference_search(*network, calc->start_set(), calc->end_set());
            auto rules = norv_test::rules_search(*network, calc->start_set(), calc->end_set());
            auto result = calc->Calculate();
            if (!ref.reachable) {
                EXPECT_EQ(result, nullptr) << where;
                continue;
            }
            if (rules.found) {
                ++exists;
                EXPECT_NE(result, nullptr) << where;
            }
            if (!result) continue;
            ++found;
            for (const auto& j : result->journeys) expect_sound(*j, *calc, ref, where);
            fewest += result->journeys[0]->label.transfers == ref.transfers;
        }
        // Generated networks are connected: every pair has journeys.
        EXPECT_GE(found, exists) << c.stations;
        EXPECT_GE(fewest * 100, found * 75) << c.stations;
    }
}

// The generator makes every case the search has rules for.
TEST(GeneratedNetwork, HasTheCasesTheSearchMeets) {
    EXPECT_GE(citywriter::default_station_count(58000), 3000u);  // the render benchmark's city
    EXPECT_EQ(citywriter::default_station_count(100), 12u);
    auto m = generated(7, 3000);
    ASSERT_EQ(m.stations.size(), 3000u);
    auto network = network_of(m);

    std::set<int32_t> types;
    bool circular = false, twice = false, one_way = false, terminal_mid_line = false;
    std::set<const NorvRouter::DBRecStation*> terminals, passed;
    for (const auto& r : network->Routes()) {
        types.insert(r.type);
        circular |= r.first == r.last;
        terminals.insert(r.first);
        terminals.insert(r.last);
        // A station twice between the two terminals; stations on one way
        // only.
        std::vector<const NorvRouter::DBRecStation*> out, back;
        bool outward = true;
        for (const auto& seg : r.segments) {
            const auto* st = seg.end_bay->station;
            (outward ? out : back).push_back(st);
            if (st == r.last) outward = false;
            if (!r.IsTerminal(st)) passed.insert(st);
        }
        std::set<const NorvRouter::DBRecStation*> seen(out.begin(), out.end());
        twice |= seen.size() < out.size();
        // Back along a parallel street: three stations or more on the way
        // back only.
        std::size_t back_only = 0;
        for (const auto* st : std::set<const NorvRouter::DBRecStation*>(back.begin(), back.end()))
            back_only += !seen.count(st) && !r.IsTerminal(st);
        one_way |= back_only >= 3;
    }
    for (const auto* st : terminals) terminal_mid_line |= passed.count(st) > 0;
    EXPECT_EQ(types, (std::set<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(circular);
    EXPECT_TRUE(twice);
    EXPECT_TRUE(one_way);
    EXPECT_TRUE(terminal_mid_line);

    // Bundles: hops between the same two bays made by several routes; and
    // express hops drawn over the line pieces of several hops of another route.
    std::map<std::pair<const void*, const void*>, std::set<uint32_t>> hop_routes;
    std::map<std::vector<uint32_t>, int> pieces_of_hops;
    for (const auto& r : network->Routes())
        for (const auto& seg : r.segments) {
            hop_routes[{seg.previous->end_bay, seg.end_bay}].insert(r.id);
            pieces_of_hops[seg.map_objects.items()] |= 1;
            std::vector<uint32_t> two = seg.map_objects.unite(seg.next->map_objects).items();
            pieces_of_hops[two] |= 2;
        }
    std::size_t shared = 0;
    for (const auto& [hop, routes] : hop_routes) shared += routes.size() > 1;
    EXPECT_GT(shared, 500u);
    bool express = false;
    for (const auto& [pieces, how] : pieces_of_hops) express |= how == 3 && pieces.size() > 1;
    EXPECT_TRUE(express);

    // Every stop served, several bays, one connected network.
    std::size_t multi_bay = 0, served = 0;
    for (const auto& st : network->Stations()) {
        bool any = false;
        for (const auto& b : st.bays) any |= !b.arriving.empty();
        served += any;
        multi_bay += st.bays.size() > 1;
    }
    EXPECT_EQ(served, 3000u);
    EXPECT_GT(multi_bay, 1000u);

    // Walks listed twice, both ways, and from a station to itself.
    std::map<std::pair<uint32_t, uint32_t>, int> rows;
    bool self = false;
    for (const auto& w : m.walks) {
        rows[{w.from, w.to}]++;
        self |= w.from == w.to;
    }
    bool listed_twice = false, both_ways = false;
    for (const auto& [pair, n] : rows) {
        listed_twice |= n > 1;
        both_ways |= pair.first < pair.second && rows.count({pair.second, pair.first});
    }
    EXPECT_TRUE(self);
    EXPECT_TRUE(listed_twice);
    EXPECT_TRUE(both_ways);
}

TEST(GeneratedNetwork, OneSeedOneNetwork) {
    auto a = generated(3, 500), b = generated(3, 500), c = generated(4, 500);
    auto same = [](const citywriter::city_model& x, const citywriter::city_model& y) {
        if (x.segments.size() != y.segments.size() || x.walks.size() != y.walks.size())
            return false;
        for (std::size_t i = 0; i < x.segments.size(); ++i)
            if (x.segments[i].endbay != y.segments[i].endbay ||
                x.segments[i].weight_std != y.segments[i].weight_std ||
                x.segments[i].line_oids != y.segments[i].line_oids)
                return false;
        for (std::size_t i = 0; i < x.stations.size(); ++i)
            if (x.stations[i].name != y.stations[i].name ||
                x.stations[i].bays != y.stations[i].bays)
                return false;
        return true;
    };
    EXPECT_TRUE(same(a, b));
    EXPECT_FALSE(same(a, c));
}

}  // namespace
