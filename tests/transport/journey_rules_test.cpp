// The route finder against a search of its own under the journey rules
// (tests/support/transport_reference.h): wherever that search finds a
// journey the finder gives one, and every journey the finder gives keeps
// the rules and costs what some vehicle sequence costs
// (tests/transport/journey_check.h).  Over every ordered pair of the demo
// city and random pairs of a generated network of 3,000 stations, and the
// cases that once went wrong.
#include <gtest/gtest.h>

#include "tests/support/transport_reference.h"
#include "tests/transport/journey_check.h"
#include "tests/transport/network_fixture.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/demo_city.h"
#include "tools/citywriter/random_source.h"
#include "transport/route_calculator.h"
#include "transport/route_results.h"

using namespace transport_test;
using NorvRouter::RouteCalculator;

namespace {

// Under a sanitizer the searches run many times slower: every k-th pair.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kSample = 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr uint32_t kSample = 8;
#else
constexpr uint32_t kSample = 1;
#endif
#else
constexpr uint32_t kSample = 1;
#endif

std::shared_ptr<const NorvRouter::Network> network_of(const citywriter::city_model& m) {
    net n;
    n.model = m;
    net_file f(n);
    return f.network();
}

const std::shared_ptr<const NorvRouter::Network>& demo_network() {
    static auto network = network_of(citywriter::build_demo_city(NORV_DEMO_DESCRIPTION).model);
    return network;
}

const std::shared_ptr<const NorvRouter::Network>& generated_network() {
    static auto network = [] {
        citywriter::city_params p;
        p.seed = 7;
        p.size = 200;
        p.stations = 3000;
        return network_of(citywriter::city_model_of(p));
    }();
    return network;
}

struct tally {
    uint32_t pairs = 0, found = 0, missed = 0, unknown = 0, journeys = 0, faults = 0;

};

// One pair: the finder gives journeys wherever the rules search finds one,
// and each is sound.
void check_pair(const std::shared_ptr<const NorvRouter::Network>& network, uint32_t from,
                uint32_t to, tally& t, const std::string& name) {
    auto calc = RouteCalculator::Create(network, from, to);
    if (calc->StartAndEndOverlap()) return;
    ++t.pairs;
    const std::string where = name + " " + std::to_string(from) + " -> " + std::to_string(to);
    auto ref = norv_test::rules_search(*network, calc->start_set(), calc->end_set());
    auto result = calc->Calculate();
    if (ref.found) ++t.found;
    if (!ref.found && ref.searched) ++t.unknown;
    if (ref.found && !result) {
        ++t.missed;
        ADD_FAILURE() << where << ": journeys 0, but the rules search rides " << ref.legs.size()
                      << " legs";
    }
    if (!result) return;
    EXPECT_FALSE(result->incomplete) << where;
    for (const auto& j : result->journeys) {
        ++t.journeys;
        std::string fault = journey_fault(*j, *network, calc->start_set(), calc->end_set());
        if (!fault.empty()) {
            ++t.faults;
            std::string parts;
            for (const auto& line : describe(*j)) parts += "\n  " + line;
            ADD_FAILURE() << where << ": " << fault << parts;
        }
    }
}

// Demo stops the finder once answered "journeys 0" for: a route needed at a
// chain position it is reached earlier for (39 -> 37: taxi 6, tram 2,
// trolleybus 4), a journey of more routes than the levels grow (39 -> 30:
// four routes), a route that was only an alternative on one hop counted as
// ridden (39 -> 62: taxi 9 shares the first hop with taxi 6).
TEST(JourneyRules, DemoStopsOnceWithoutJourneys) {
    const auto& network = demo_network();
    for (auto [from, to] : {std::pair{39u, 37u}, {39u, 30u}, {39u, 62u}}) {
        const std::string where = std::to_string(from) + " -> " + std::to_string(to);
        auto calc = RouteCalculator::Create(network, from, to);
        ASSERT_FALSE(calc->StartAndEndOverlap()) << where;
        auto ref = norv_test::rules_search(*network, calc->start_set(), calc->end_set());
        EXPECT_TRUE(ref.found) << where;
        auto result = calc->Calculate();
        EXPECT_NE(result, nullptr) << where;
        if (!result) continue;
        for (const auto& j : result->journeys)
            EXPECT_EQ(journey_fault(*j, *network, calc->start_set(), calc->end_set()), "")
                << where;
    }
}

// Along a corridor shared by many routes the backward search once let the
// rider change at every bay onto every route going the same way (it compared
// the change with the bay the previous leg stands at instead of the one it
// rides to): 166 -> 2981 grew to millions of parts and ended with "route
// search too large" after half a minute.
TEST(JourneyRules, BackwardCorridorStaysSmall) {
    citywriter::city_params p;
    p.seed = 7;
    p.stations = 3000;
    auto network = network_of(citywriter::city_model_of(p));
    auto calc = RouteCalculator::Create(network, 166, 2981);
    calc->SetPartLimit(uint64_t(1) << 23);
    auto result = calc->Calculate();
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->incomplete);
    for (const auto& j : result->journeys)
        EXPECT_EQ(journey_fault(*j, *network, calc->start_set(), calc->end_set()), "");

    // At the size limit the journeys found so far are kept, marked
    // incomplete; before any journey the limit is a failure.
    auto limited = RouteCalculator::Create(network, 166, 2981);
    limited->SetPartLimit(100000);
    auto some = limited->Calculate();
    ASSERT_NE(some, nullptr);
    EXPECT_TRUE(some->incomplete);
    EXPECT_FALSE(some->journeys.empty());
    for (std::size_t k = 1; k < some->journeys.size(); ++k)
        EXPECT_FALSE(NorvRouter::CRouteLabel::Less(some->journeys[k]->label,
                                                   some->journeys[k - 1]->label));
    auto none = RouteCalculator::Create(network, 166, 2981);
    none->SetPartLimit(50);
    EXPECT_THROW(none->Calculate(), std::runtime_error);
}

// Where the two searches meet, the backward one may ride an express whose
// step the local is joined to; mirrored onto a forward chain riding the
// local alone, that step was not made, and the journey was lost.  1434 ->
// 9537 of a generated network of 10,000 stations then found nothing in the
// pass whose routes hold a journey of two transfers (the rules search's),
// made 35 million parts in it, and after more than half a minute gave
// journeys of five transfers and more.
TEST(JourneyRules, SearchesMeetingOnAnExpress) {
    citywriter::city_params p;
    p.seed = 5;
    p.size = 200;
    p.stations = 10000;
    auto network = network_of(citywriter::city_model_of(p));
    auto calc = RouteCalculator::Create(network, 1434, 9537);
    calc->SetPartLimit(uint64_t(1) << 23);
    auto result = calc->Calculate();
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->incomplete);
    auto ref = norv_test::rules_search(*network, calc->start_set(), calc->end_set());
    ASSERT_TRUE(ref.found);
    EXPECT_EQ(result->journeys.front()->label.transfers, ref.transfers);
    for (const auto& j : result->journeys)
        EXPECT_EQ(journey_fault(*j, *network, calc->start_set(), calc->end_set()), "");
}

// A leg of a bundle costs what one of its routes costs over the whole leg:
// R1 rides A - B - C at 100 a hop; R2 makes the hop A - B at 10 and goes
// the long way round to C.  Priced hop by hop the ride A to C cost 110,
// which no vehicle rides (R1 costs 200, R2 1,110).
TEST(JourneyRules, BundledLegCostsWhatOneRouteCosts) {
    net n;
    uint32_t a = n.station(u"A"), b = n.station(u"B"), c = n.station(u"C"), d = n.station(u"D");
    n.route(u"R1", 1, a, c, {{n.bay(b), 100}, {n.bay(c), 100}, {n.bay(b), 100}, {n.bay(a), 100}});
    n.route(u"R2", 1, a, c, {{n.bay(b), 10}, {n.bay(d), 550}, {n.bay(c), 550}, {n.bay(a), 600}});
    net_file f(n);
    auto network = f.network();
    auto calc = RouteCalculator::Create(network, a, c);
    auto result = calc->Calculate();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->journeys[0]->label.cost_std, 200u);
    for (const auto& j : result->journeys)
        EXPECT_EQ(journey_fault(*j, *network, calc->start_set(), calc->end_set()), "");
}

TEST(JourneyRules, EveryPairOfTheDemoCity) {
    const auto& network = demo_network();
    const uint32_t n = uint32_t(network->Stations().size());
    tally t;
    uint32_t k = 0;
    for (uint32_t from = 1; from <= n; ++from)
        for (uint32_t to = 1; to <= n; ++to)
            if (from != to && k++ % kSample == 0) check_pair(network, from, to, t, "demo");
    // The rules search answers nearly every pair itself.
    EXPECT_GT(t.found, t.pairs * 9 / 10);
    EXPECT_LT(t.unknown * 100, t.pairs);
    RecordProperty("pairs", int(t.pairs));
    RecordProperty("journeys", int(t.journeys));
}

TEST(JourneyRules, RandomPairsOfAGeneratedNetwork) {
    const auto& network = generated_network();
    const uint32_t n = uint32_t(network->Stations().size());
    citywriter::random_source rnd(2026);
    tally t;
    for (uint32_t k = 0; k < 1000; ++k) {
        uint32_t from = 1 + rnd.below(n), to = 1 + rnd.below(n);
        if (k % kSample == 0) check_pair(network, from, to, t, "generated");
    }
    EXPECT_GT(t.found, t.pairs * 9 / 10);
    EXPECT_LT(t.unknown * 100, t.pairs);
}

}  // namespace
