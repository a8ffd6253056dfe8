// The route finder on generated networks of 300, 3,000 and 10,000 stations.
//
// BM_RouteQuery runs journey searches between random station pairs (24 on
// 300 stations, 500 on 3,000 and 10,000), and beside them, as the yardstick,
// a plain Dijkstra by cost_std over the same graph for the same pairs
// (tests/support/transport_reference.h), one pair after the other in the
// same run.  Counters: "ratio" router time / Dijkstra time in total;
// "worst_ratio" the router's slowest search / the Dijkstra's slowest;
// "ms_per_query", "median_ms", "worst_ms" the router's times;
// "memory_ratio" the most memory one search's parts took / the network's
// own records; "parts_per_query" and "journeys" per search; "incomplete"
// searches that reached the size limit after finding journeys, "too_large"
// those that reached it before any.  Targets: 3,000 stations ratio at
// most 8 and worst_ratio at most 50; 10,000 stations ratio at most 15;
// memory_ratio at most 20.
//
// BM_NetworkBuild builds the network from the city file against a plain
// read of the transport sections ("ratio"), with the build time in ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "storage/base_file.h"
#include "tests/support/temp_file.h"
#include "tests/support/transport_reference.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/random_source.h"
#include "transport/network.h"
#include "transport/route_bank.h"
#include "transport/route_calculator.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds(clock_type::time_point a, clock_type::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

const char* const kSections[] = {"station_name", "tr_route",       "tr_segment",
                                 "tr_st_dist",   "station_to_map", "segment_to_map"};

struct city {
    explicit city(uint32_t stations) {
        citywriter::city_params p;
        p.seed = 5;
        p.size = 200;
        p.stations = stations;
        citywriter::city_model model = citywriter::city_model_of(p);
        citywriter::city_file_writer w;
        citywriter::block_directory_writer data;
        citywriter::add_sections(data, citywriter::transport_sections(model));
        w.blocks.add("data", data.finish());
        citywriter::option_keys options;
        options.trchc = 5000;
        w.blocks.add("opt", options.finish());
        file = std::make_unique<norv_test::temp_file>(w.finish());
        base = std::make_unique<NorvData::base_file>(file->wpath());
        network = NorvRouter::Network::Create(base.get());
        citywriter::random_source rnd(stations);
        const std::size_t count = stations <= 300 ? 24 : 500;
        while (pairs.size() < count) {
            uint32_t from = 1 + rnd.below(stations), to = 1 + rnd.below(stations);
            if (!NorvRouter::RouteCalculator::Create(network, from, to)->StartAndEndOverlap())
                pairs.emplace_back(from, to);
        }
    }
    std::unique_ptr<norv_test::temp_file> file;
    std::unique_ptr<NorvData::base_file> base;
    std::shared_ptr<const NorvRouter::Network> network;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
};

// The memory of the network's own records: stations, bays, links, routes,
// segments and their sets.
std::size_t network_bytes(const NorvRouter::Network& net) {
    std::size_t n = sizeof(net);
    for (const auto& s : net.Stations()) {
        n += sizeof(s) + s.name.capacity() * sizeof(char16_t);
        n += s.links.capacity() * sizeof(NorvRouter::WalkingLink);
        for (const auto& b : s.bays) n += sizeof(b) + b.arriving.size() * sizeof(void*);
    }
    for (const auto& r : net.Routes()) {
        n += sizeof(r) + r.name.capacity() * sizeof(char16_t);
        n += r.transfer_routes.size() * sizeof(void*);
        for (const auto& seg : r.segments) n += sizeof(seg) + seg.map_objects.size() * 4;
    }
    return n;
}

city& city_of(uint32_t stations) {
    static std::map<uint32_t, std::unique_ptr<city>> cities;
    auto& c = cities[stations];
    if (!c) c = std::make_unique<city>(stations);
    return *c;
}

void BM_RouteQuery(benchmark::State& state) {
    city& c = city_of(uint32_t(state.range(0)));
    double t_router = 0, t_dijkstra = 0, worst = 0, worst_dijkstra = 0;
    uint64_t parts = 0, journeys = 0, queries = 0, incomplete = 0, too_large = 0;
    std::size_t peak = 0;
    std::vector<double> times;
    for (auto _ : state) {
        for (const auto& [from, to] : c.pairs) {
            auto calc = NorvRouter::RouteCalculator::Create(c.network, from, to);
            auto t0 = clock_type::now();
            std::shared_ptr<NorvRouter::CRouteAccumulator> result;
            try {
                result = calc->Calculate();
            } catch (const NorvRouter::SearchTooLarge&) {
                ++too_large;  // the limit before any journey: a failure
            }
            auto t1 = clock_type::now();
            uint64_t cost =
                norv_test::reference_cost(*c.network, calc->start_set(), calc->end_set());
            auto t2 = clock_type::now();
            benchmark::DoNotOptimize(cost);
            t_router += seconds(t0, t1);
            t_dijkstra += seconds(t1, t2);
            times.push_back(seconds(t0, t1));
            worst = std::max(worst, seconds(t0, t1));
            worst_dijkstra = std::max(worst_dijkstra, seconds(t1, t2));
            parts += calc->parts_made();
            peak = std::max(peak, calc->part_bytes());
            journeys += result ? result->journeys.size() : 0;
            incomplete += result && result->incomplete;
            ++queries;
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["ms_per_query"] = t_router * 1e3 / double(queries);
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2] * 1e3;
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["ratio"] = t_dijkstra > 0 ? t_router / t_dijkstra : 0;
    state.counters["worst_ratio"] = worst_dijkstra > 0 ? worst / worst_dijkstra : 0;
    state.counters["memory_ratio"] = double(peak) / double(network_bytes(*c.network));
    state.counters["parts_per_query"] = double(parts) / double(queries);
    state.counters["journeys"] = double(journeys) / double(queries);
    state.counters["incomplete"] = double(incomplete);
    state.counters["too_large"] = double(too_large);
}

void BM_NetworkBuild(benchmark::State& state) {
    city& c = city_of(uint32_t(state.range(0)));
    double t_build = 0, t_read = 0;
    std::vector<uint8_t> chunk(1u << 16);
    for (auto _ : state) {
        auto t0 = clock_type::now();
        // A fresh file object each time: the build reads the tables anew.
        NorvData::base_file base(c.file->wpath());
        uint64_t sum = 0;
        for (const char* name : kSections) {
            const unicore::file_view& v = base.tables().directory().at(name);
            for (uint32_t at = 0; at < v.length(); at += uint32_t(chunk.size())) {
                uint32_t n = v.read_at(at, chunk.data(), uint32_t(chunk.size()));
                sum += chunk[n / 2];
            }
        }
        benchmark::DoNotOptimize(sum);
        auto t1 = clock_type::now();
        auto network = NorvRouter::Network::Create(&base);
        benchmark::DoNotOptimize(network);
        auto t2 = clock_type::now();
        t_read += seconds(t0, t1);
        t_build += seconds(t1, t2);
    }
    state.counters["build_ms"] = t_build * 1e3 / double(state.iterations());
    state.counters["ratio"] = t_read > 0 ? t_build / t_read : 0;
}

BENCHMARK(BM_RouteQuery)->Arg(300)->Unit(benchmark::kMillisecond);
// One pass over the 500 pairs is the measurement.
BENCHMARK(BM_RouteQuery)->Arg(3000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetworkBuild)->Arg(300)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
