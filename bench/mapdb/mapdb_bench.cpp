// Map database speed on a generated table of buildings (10 points each) in
// blocks of 1000 records, at 20,000, 60,000 and 200,000 objects:
//   DecodeShapes  every block of the shape field decoded (a fresh table);
//                 ratio = time / summing as many 32-bit integers from memory
//   RectQuery     warm queries at a whole-city, a district and a street extent
//   OpenTable     opening the table (the OID index decodes the OID field)
// Each reports ratio_to_baseline: its time over the baseline's time for the
// same number of points, measured in the same process, and ns_per_object so
// that growth across sizes reads directly.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <random>

#include "storage/mapdb/database.h"
#include "tools/citywriter/mapdb_table_writer.h"

namespace {

constexpr int kPointsPerBuilding = 10;
constexpr int32_t kSpacing = 100;

struct city {
    std::vector<uint8_t> bytes;
    int32_t side = 0;  // extent is [0, side) in x and y
    std::size_t points = 0;
    std::vector<int32_t> ints;  // baseline data, one integer per point
    double baseline_ns = 0;     // summing ints once
};

const city& city_of(std::size_t n) {
    static std::map<std::size_t, city> cache;
    auto it = cache.find(n);
    if (it != cache.end()) return it->second;
    city& c = cache[n];
    std::mt19937 rng(static_cast<unsigned>(n));
    std::size_t row = static_cast<std::size_t>(std::sqrt(double(n))) + 1;
    c.side = static_cast<int32_t>(row) * kSpacing;
    std::vector<std::optional<int32_t>> oids, floors;
    std::vector<std::string> names;
    std::vector<std::optional<citywriter::shape>> shapes;
    for (std::size_t i = 0; i < n; ++i) {
        int32_t x0 = static_cast<int32_t>(i % row) * kSpacing + static_cast<int32_t>(rng() % 20);
        int32_t y0 = static_cast<int32_t>(i / row) * kSpacing + static_cast<int32_t>(rng() % 20);
        citywriter::shape s;
        s.layer = 1;
        citywriter::shape_part ring;
        ring.kind = 2;
        ring.height = 3 + static_cast<int32_t>(rng() % 30);
        for (int k = 0; k < kPointsPerBuilding - 1; ++k) {
            double a = 2 * M_PI * k / (kPointsPerBuilding - 1);
            ring.points.push_back({x0 + 30 + static_cast<int32_t>(25 * std::cos(a)),
                                   y0 + 30 + static_cast<int32_t>(25 * std::sin(a))});
        }
        s.parts.push_back(ring);
        shapes.push_back(s);
        oids.push_back(static_cast<int32_t>(7 + 3 * i));
        floors.push_back(static_cast<int32_t>(1 + rng() % 25));
        names.push_back("street " + std::to_string(i / 40) + " house " + std::to_string(i % 40));
        c.points += kPointsPerBuilding;
    }
    citywriter::map_table t;
    t.name = "Buildings";
    t.block_size = 1000;
    t.fields.push_back(citywriter::map_field::oid_field(oids));
    t.fields.push_back(citywriter::map_field::text_field("NAME", names));
    t.fields.push_back(citywriter::map_field::integer_field("FLOORS", floors));
    t.fields.push_back(citywriter::map_field::shape_field("SHAPE", shapes));
    c.bytes = citywriter::map_database_writer().add_table(t).finish();

    c.ints.resize(c.points);
    for (auto& v : c.ints) v = static_cast<int32_t>(rng());
    // The baseline: the best of several sums of the same number of integers.
    double best = 1e300;
    for (int rep = 0; rep < 20; ++rep) {
        auto t0 = std::chrono::steady_clock::now();
        int64_t s = std::accumulate(c.ints.begin(), c.ints.end(), int64_t(0));
        benchmark::DoNotOptimize(s);
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    c.baseline_ns = best;
    return c;
}

std::unique_ptr<VLDatabase> open_city(const city& c) {
    auto db = std::make_unique<VLDatabase>();
    db->open_at(std::make_unique<VLMemoryInputStream>(c.bytes), 0);
    return db;
}

void report(benchmark::State& state, const city& c, std::size_t objects) {
    state.counters["baseline_ns"] = c.baseline_ns;
    state.counters["objects"] = static_cast<double>(objects);
}

void BM_SumIntegersBaseline(benchmark::State& state) {
    const city& c = city_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        int64_t s = std::accumulate(c.ints.begin(), c.ints.end(), int64_t(0));
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.points));
}

// Times work on a freshly opened database at every iteration (prepare runs
// untimed before it) and reports against the baseline.
template <class P, class F>
void time_fresh(benchmark::State& state, const city& c, std::size_t n, P&& prepare, F&& fn) {
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = open_city(c);
        prepare(*db);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        fn(*db);
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    double per_iter = total / double(state.iterations());
    state.counters["ratio_to_baseline"] = per_iter / c.baseline_ns;
    state.counters["ns_per_object"] = per_iter / double(n);
    report(state, c, n);
}

void BM_DecodeShapes(benchmark::State& state) {
    std::size_t n = static_cast<std::size_t>(state.range(0));
    const city& c = city_of(n);
    // The table is opened first (its OID index built), so only the shape decoding counts.
    time_fresh(
        state, c, n, [](VLDatabase& db) { db.table(0)->open(); },
        [](VLDatabase& db) {
            VLTable* t = db.table(0);
            uint32_t shape = static_cast<uint32_t>(t->query_field());
            for (uint32_t b = 0; b < t->block_count(shape); ++b) t->decode_block(b, shape);
        });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.points));
}

void BM_RectQuery(benchmark::State& state) {
    std::size_t n = static_cast<std::size_t>(state.range(0));
    const city& c = city_of(n);
    auto db = open_city(c);
    VLTable* t = db->table(0);
    t->open();
    int32_t s = c.side;
    GeoRect extents[3] = {GeoRect(0, 0, s, s),                              // whole city
                          GeoRect(s / 2, s / 2, s / 2 + s / 4, s / 2 + s / 4),  // a district
                          GeoRect(s / 2, s / 2, s / 2 + 1000, s / 2 + 100)};   // a street
    const GeoRect& r = extents[state.range(1)];
    std::size_t found = 0;
    auto run = [&] {
        t->set_rect_query(r, -1);
        uint32_t oid;
        found = 0;
        while (t->next_in_rect(&oid, -1)) ++found;
    };
    run();  // decodes the blocks the query meets
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        run();
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    double per_iter = total / double(state.iterations());
    state.counters["ratio_to_baseline"] = per_iter / c.baseline_ns;
    state.counters["ns_per_object_found"] = found ? per_iter / double(found) : 0;
    report(state, c, found);
}

void BM_OpenTable(benchmark::State& state) {
    std::size_t n = static_cast<std::size_t>(state.range(0));
    time_fresh(
        state, city_of(n), n, [](VLDatabase&) {}, [](VLDatabase& db) { db.table(0)->open(); });
}

}  // namespace

BENCHMARK(BM_SumIntegersBaseline)->Arg(20000)->Arg(60000)->Arg(200000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeShapes)->Arg(20000)->Arg(60000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RectQuery)
    ->ArgsProduct({{20000, 60000, 200000}, {0, 1, 2}})
    ->ArgNames({"objects", "extent"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenTable)->Arg(20000)->Arg(60000)->Arg(200000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
