// The lookups of the city tables on generated cities of 10,000 and 100,000
// addresses (500 and 5,000 streets): street search by name, house search
// within streets, addresses of map objects, and the full read of the four
// transport tables the route finder does at start.
//
// Each iteration also runs a baseline: a plain sequential read (64 KB
// chunks) of the sections the operation reads.  Counters: "ratio" is
// (operation time) / (baseline time); "ns_per_row" the operation's cost per
// row it visits; "rows" the rows visited per iteration.  Comparing the two
// sizes shows how each grows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "data/tbl_address_elem.h"
#include "data/tbl_station_name.h"
#include "data/tbl_street.h"
#include "data/tbl_tr_route.h"
#include "data/tbl_tr_segment.h"
#include "data/tbl_tr_st_dist.h"
#include "storage/base_file.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_generator.h"

namespace {

using clock_type = std::chrono::steady_clock;
using NorvData::table_cache;

struct city {
    explicit city(uint32_t addresses) {
        citywriter::city_params p;
        p.seed = 5;
        p.size = addresses;
        model = citywriter::city_model_of(p);
        file = std::make_unique<norv_test::temp_file>(citywriter::generate_city(p).finish());
        base = std::make_unique<NorvData::base_file>(file->wpath());
    }
    citywriter::city_model model;
    std::unique_ptr<norv_test::temp_file> file;
    std::unique_ptr<NorvData::base_file> base;
};

city& city_of(uint32_t addresses) {
    static std::map<uint32_t, std::unique_ptr<city>> cities;
    auto& c = cities[addresses];
    if (!c) c = std::make_unique<city>(addresses);
    return *c;
}

// Reads the sections sequentially in 64 KB chunks.
void plain_read(NorvData::base_file& f, std::initializer_list<const char*> sections) {
    std::vector<uint8_t> chunk(1u << 16);
    uint64_t sum = 0;
    for (const char* name : sections) {
        const unicore::file_view& v = f.tables().directory().at(name);
        for (uint32_t at = 0; at < v.length(); at += uint32_t(chunk.size())) {
            uint32_t n = v.read_at(at, chunk.data(), uint32_t(chunk.size()));
            sum += chunk[n / 2];
        }
    }
    benchmark::DoNotOptimize(sum);
}

// Runs op (which returns the rows it visited) against the baseline.
template <class Op>
void measure(benchmark::State& state, NorvData::base_file& f,
             std::initializer_list<const char*> sections, Op op) {
    double t_op = 0, t_base = 0;
    uint64_t rows = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        plain_read(f, sections);
        auto t1 = clock_type::now();
        rows += op();
        auto t2 = clock_type::now();
        t_base += std::chrono::duration<double>(t1 - t0).count();
        t_op += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = t_base > 0 ? t_op / t_base : 0;
    state.counters["ns_per_row"] = rows ? t_op * 1e9 / double(rows) : 0;
    state.counters["rows"] = double(rows) / double(state.iterations());
}

void BM_StreetSearchByName(benchmark::State& state) {
    city& c = city_of(uint32_t(state.range(0)));
    auto* streets = c.base->tables().get<NorvData::tbl_street>();
    const uint32_t n = uint32_t(c.model.streets.size());
    measure(state, *c.base, {"street", "city"}, [&] {
        uint32_t found = 0;
        // Typed prefixes of a street name, as the search panel sends them.
        for (const char16_t* text : {u"С", u"Са", u"Сад", u"Садо"})
            found += streets->search_all([](const auto&) { return true; }, text,
                                         NorvData::tbl_street::any_city);
        benchmark::DoNotOptimize(found);
        return 4 * n;
    });
}

void BM_HouseSearchInStreet(benchmark::State& state) {
    city& c = city_of(uint32_t(state.range(0)));
    auto* addresses = c.base->tables().get<NorvData::tbl_address_elem>();
    const uint32_t n = uint32_t(c.model.streets.size());
    measure(state, *c.base, {"address_elem"}, [&] {
        uint64_t rows = 0;
        // 200 streets spread over the table, every house and houses with "1".
        for (uint32_t i = 0; i < 200; ++i) {
            uint32_t street = 1 + uint32_t(uint64_t(i) * 7919 % n);
            rows += addresses->search_all([](uint32_t, const auto&) { return true; }, street, u"");
            addresses->search_all([](uint32_t, const auto&) { return true; }, street, u"1");
        }
        return rows * 2;
    });
}

void BM_AddressesOfMapObject(benchmark::State& state) {
    city& c = city_of(uint32_t(state.range(0)));
    auto* addresses = c.base->tables().get<NorvData::tbl_address_elem>();
    std::vector<uint32_t> oids;
    const auto& b = c.model.buildings;
    for (uint32_t i = 0; i < 1000; ++i) oids.push_back(b[uint64_t(i) * 104729 % b.size()].map_oid);
    measure(state, *c.base, {"map_to_addrelem", "address_elem", "street"}, [&] {
        auto q = addresses->new_query_addresses();
        uint64_t rows = 0;
        for (uint32_t oid : oids) rows += q->read(oid).size();
        return rows;
    });
}

void BM_TransportFullRead(benchmark::State& state) {
    city& c = city_of(uint32_t(state.range(0)));
    table_cache& t = c.base->tables();
    auto* stations = t.get<NorvData::tbl_station_name>();
    auto* routes = t.get<NorvData::tbl_tr_route>();
    auto* segments = t.get<NorvData::tbl_tr_segment>();
    auto* walks = t.get<NorvData::tbl_tr_st_dist>();
    measure(state, *c.base, {"station_name", "tr_route", "tr_segment", "tr_st_dist"}, [&] {
        uint64_t rows = 0, sum = 0;
        auto s = stations->new_query_scan_tr();
        for (bool ok = s->start(); ok; ok = s->next(), ++rows) sum += s->av_weight() + s->name()[0];
        auto r = routes->new_query_scan_tr();
        for (bool ok = r->start(); ok; ok = r->next(), ++rows)
            sum += r->type() + r->first() + r->last() + r->name()[0];
        auto g = segments->new_query_scan_tr();
        for (bool ok = g->start(); ok; ok = g->next(), ++rows)
            sum += g->route() + g->endbay() + g->weight_std() + g->weight_avg();
        auto w = walks->new_query_scan_tr();
        for (bool ok = w->start(); ok; ok = w->next(), ++rows)
            sum += w->from() + w->to() + w->weight();
        benchmark::DoNotOptimize(sum);
        return rows;
    });
}

BENCHMARK(BM_StreetSearchByName)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HouseSearchInStreet)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddressesOfMapObject)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransportFullRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
