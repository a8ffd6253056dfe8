// The route finder on generated networks of 300, 3,000 and 10,000 stations.
//
// BM_RouteQuery runs journey searches between the same 24 random station
// pairs each iteration, and beside them, as the yardstick, a plain Dijkstra
// by cost_std over the same graph for the same pairs
// (tests/support/transport_reference.h).  Counters: "ms_per_query" the
// router's mean time per search; "worst_ms" its slowest search; "ratio"
// router time / Dijkstra time; "parts_per_query" the parts the search made;
// "journeys" journeys per search.  Comparing the sizes shows the growth.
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
        while (pairs.size() < 24) {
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

city& city_of(uint32_t stations) {
    static std::map<uint32_t, std::unique_ptr<city>> cities;
    auto& c = cities[stations];
    if (!c) c = std::make_unique<city>(stations);
    return *c;
}

void BM_RouteQuery(benchmark::State& state) {
    city& c = city_of(uint32_t(state.range(0)));
    double t_router = 0, t_dijkstra = 0, worst = 0;
    uint64_t parts = 0, journeys = 0, queries = 0;
    for (auto _ : state) {
        for (const auto& [from, to] : c.pairs) {
            auto calc = NorvRouter::RouteCalculator::Create(c.network, from, to);
            auto t0 = clock_type::now();
            auto result = calc->Calculate();
            auto t1 = clock_type::now();
            uint64_t cost =
                norv_test::reference_cost(*c.network, calc->start_set(), calc->end_set());
            auto t2 = clock_type::now();
            benchmark::DoNotOptimize(cost);
            t_router += seconds(t0, t1);
            t_dijkstra += seconds(t1, t2);
            worst = std::max(worst, seconds(t0, t1));
            parts += calc->parts_made();
            journeys += result ? result->journeys.size() : 0;
            ++queries;
        }
    }
    state.counters["ms_per_query"] = t_router * 1e3 / double(queries);
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["ratio"] = t_dijkstra > 0 ? t_router / t_dijkstra : 0;
    state.counters["parts_per_query"] = double(parts) / double(queries);
    state.counters["journeys"] = double(journeys) / double(queries);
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

BENCHMARK(BM_RouteQuery)->Arg(300)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetworkBuild)->Arg(300)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
