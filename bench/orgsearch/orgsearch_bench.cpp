// The organisation search on a generated city of 50,000 organisations,
// 80,000 branches, 150,000 phones and 1,500 rubrics: the name search for
// texts of 2 to 6 characters (tbl_org::search_by_name, and the search by
// parameters, which also builds each listing record), the phone search,
// rubric plus street and rubric plus circle.  Each iteration also runs the baseline: a scan of the
// same organisation names, already decoded in memory, with text_find.
// The baseline's text is the name searched for (the first state.range(0)
// characters of "сервис"; 4 for the searches without a name).
// Counters: "ratio" = search time / baseline time (the aim is 3 or less),
// "found" = organisations listed, "org_rows" and "fil_rows" = the rows of
// "org" and "fil" the search tested (counted in a separate, untimed run).
//
// The peer benchmarks (BM_NameVsFts5, BM_ListingVsFts5Join) time the same
// work against SQLite in the same iteration: an in-memory FTS5 table of the
// trigram tokenizer over the same names, and for the listing the FTS5 query
// joined to plain tables of the organisations and their branches.  Their
// "ratio" is the median of Norv's times over the median of SQLite's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/orgsearch/sqlite_peer.h"
#include "bench/support/generated_org_city.h"

#include "data/org_search.h"
#include "storage/base_file.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/org_generator.h"
#include "tools/citywriter/org_sections_writer.h"
#include "util/text.h"
#include "util/utf8.h"

namespace {

using clock_type = std::chrono::steady_clock;
using NorvData::tbl_org;

struct big_city : norv_bench::generated_org_city {
    big_city() {
        org = base->tables().get<tbl_org>();
        for (const auto& o : dir.orgs) names.push_back(o.name);
        peer = std::make_unique<bench_peer::sqlite_names>(dir, geo);
        // The most common rubric, and a street and a point of its branches.
        std::vector<uint32_t> count(dir.rub3.size() + 1, 0);
        for (const auto& o : dir.orgs)
            for (uint32_t r : o.rubrics) ++count[r];
        rubric = uint32_t(std::max_element(count.begin(), count.end()) - count.begin());
        for (const auto& b : dir.branches) {
            const auto& o = dir.orgs[b.org - 1];
            if (std::find(o.rubrics.begin(), o.rubrics.end(), rubric) == o.rubrics.end()) continue;
            if (b.addresses.empty()) continue;
            const auto& a = geo.addresses[b.addresses[0] - 1];
            if (a.map_oid == 0) continue;
            street = a.street;
            x = a.x;
            y = a.y;
            break;
        }
    }
    tbl_org* org = nullptr;
    std::vector<std::u16string> names;
    std::unique_ptr<bench_peer::sqlite_names> peer;
    uint32_t rubric = 0, street = 0;
    int32_t x = 0, y = 0;
};

big_city& city() {
    static big_city c;
    return c;
}

// Accepts every row and counts the rows it was asked about.
struct counting_filter : tbl_org::i_external_index_filter {
    uint64_t calls = 0;
    int32_t test(uint32_t) override { return ++calls, 0; }
};

using setup_fn = void (*)(tbl_org::i_list_by_params&, benchmark::State&);

uint32_t search(const setup_fn& setup, benchmark::State& state) {
    auto q = city().org->new_list_by_params();
    setup(*q, state);
    return q->execute([](const NorvData::org_row_info&) { return true; });
}

uint64_t baseline(const std::u16string& text) {
    uint64_t hits = 0;
    for (const auto& n : city().names) hits += unicore::text_find(n, text) >= 0;
    return hits;
}

void run(benchmark::State& state, setup_fn setup, bool branch_criteria) {
    big_city& c = city();
    if (!c.org) {
        state.SkipWithError("no organisation table");
        return;
    }
    const std::u16string probe = u"сервис";
    double op = 0, base = 0;
    uint32_t found = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        benchmark::DoNotOptimize(baseline(probe.substr(0, state.range(0))));
        auto t1 = clock_type::now();
        found = search(setup, state);
        auto t2 = clock_type::now();
        base += std::chrono::duration<double>(t1 - t0).count();
        op += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = base > 0 ? op / base : 0;
    state.counters["found"] = found;
    // The search's time per listed organisation, in microseconds.
    double n = double(state.iterations());
    state.counters["us_per_found"] = found ? op / n / found * 1e6 : 0;
    // Rows touched, in a separate run with counting filters (a branch filter
    // only where the search joins branches anyway).
    auto q = c.org->new_list_by_params();
    setup(*q, state);
    auto orgs = std::make_shared<counting_filter>();
    auto fils = std::make_shared<counting_filter>();
    q->add_org_filter(orgs);
    if (branch_criteria) q->add_fil_filter(fils);
    q->execute([](const NorvData::org_row_info&) { return true; });
    state.counters["org_rows"] = double(orgs->calls);
    state.counters["fil_rows"] = double(fils->calls);
}

void BM_Name(benchmark::State& state) {
    run(
        state,
        [](tbl_org::i_list_by_params& q, benchmark::State& s) {
            q.set_name(std::u16string(u"сервис").substr(0, s.range(0)));
        },
        false);
}
BENCHMARK(BM_Name)->DenseRange(2, 6)->Unit(benchmark::kMillisecond);

// tbl_org::search_by_name: the same texts without the listing records.
void BM_SearchByName(benchmark::State& state) {
    big_city& c = city();
    if (!c.org) {
        state.SkipWithError("no organisation table");
        return;
    }
    const std::u16string text = std::u16string(u"сервис").substr(0, state.range(0));
    double op = 0, base = 0;
    uint32_t found = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        benchmark::DoNotOptimize(baseline(text));
        auto t1 = clock_type::now();
        found = c.org->search_by_name([](uint32_t, const std::u16string&) { return true; }, text);
        auto t2 = clock_type::now();
        base += std::chrono::duration<double>(t1 - t0).count();
        op += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = base > 0 ? op / base : 0;
    state.counters["found"] = found;
    state.counters["org_rows"] = double(c.names.size());
}
BENCHMARK(BM_SearchByName)->DenseRange(2, 6)->Unit(benchmark::kMillisecond);

void BM_Phone(benchmark::State& state) {
    run(
        state, [](tbl_org::i_list_by_params& q, benchmark::State&) { q.set_phone(u"12345"); },
        true);
}
BENCHMARK(BM_Phone)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_RubricStreet(benchmark::State& state) {
    run(
        state,
        [](tbl_org::i_list_by_params& q, benchmark::State&) {
            q.set_rubric(city().rubric);
            q.set_street(city().street);
        },
        true);
}
BENCHMARK(BM_RubricStreet)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_RubricCircle(benchmark::State& state) {
    run(
        state,
        [](tbl_org::i_list_by_params& q, benchmark::State&) {
            q.set_rubric(city().rubric);
            q.set_spatial(NorvData::make_circle_filter(city().x, city().y, 2000));
        },
        true);
}
BENCHMARK(BM_RubricCircle)->Arg(4)->Unit(benchmark::kMillisecond);

// Texts of the peer comparison: selective ones of 3 to 8 characters (one
// that no name holds), and broad ones that a large share of the names hold.
struct probe {
    const char16_t* text;
    const char* kind;
};
constexpr probe kProbes[] = {
    {u"тла", "selective"},     {u"ладб", "selective"},     {u"гранит", "selective"},
    {u"сервиск", "selective"}, {u"ТЕХКОМИН", "selective"}, {u"№42", "selective"},
    {u"щука", "selective"},    {u"ооо", "broad"},          {u"ком", "broad"},
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Runs ours and the peer's in every iteration; counters in milliseconds of
// the medians and their ratio.
template <class Ours, class Peer>
void paired(benchmark::State& state, Ours&& ours, Peer&& peer) {
    std::vector<double> a, b;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        ours();
        auto t1 = clock_type::now();
        peer();
        auto t2 = clock_type::now();
        a.push_back(std::chrono::duration<double>(t1 - t0).count());
        b.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    double ma = median(a), mb = median(b);
    state.counters["norv_ms"] = ma * 1e3;
    state.counters["fts5_ms"] = mb * 1e3;
    state.counters["ratio"] = mb > 0 ? ma / mb : 0;
}

// tbl_org::search_by_name against an FTS5 phrase query, both handing out
// each row found with its name; "fts5_rowids_ms" is FTS5 giving the row ids
// alone.
void BM_NameVsFts5(benchmark::State& state) {
    big_city& c = city();
    const probe& p = kProbes[state.range(0)];
    const std::u16string text = p.text;
    state.SetLabel(std::string(p.kind) + " " + unicore::to_utf8(text));
    // The first search reads the folded copy of the names (BM_FirstNameSearch).
    c.org->search_by_name([](uint32_t, const std::u16string&) { return true; }, u"й");
    uint32_t found = 0;
    std::size_t peer_found = 0;
    paired(
        state,
        [&] {
            found =
                c.org->search_by_name([](uint32_t, const std::u16string&) { return true; }, text);
        },
        [&] {
            peer_found = c.peer->search(text, [](uint32_t, const std::u16string&) { return true; });
        });
    state.counters["found"] = found;
    state.counters["fts5_found"] = double(peer_found);
    // FTS5 handing out only the row ids (no names), in a separate run.
    std::vector<double> rows_only;
    for (int i = 0; i < 21; ++i) {
        auto t0 = clock_type::now();
        benchmark::DoNotOptimize(c.peer->rows_only(text));
        rows_only.push_back(std::chrono::duration<double>(clock_type::now() - t0).count());
    }
    state.counters["fts5_rowids_ms"] = median(rows_only) * 1e3;
}
BENCHMARK(BM_NameVsFts5)->DenseRange(0, int(std::size(kProbes)) - 1)->Unit(benchmark::kMillisecond);

// The first name search of a freshly opened file, which also reads the
// folded copy of the names, and the second one; "first_over_second" is
// their ratio.
void BM_FirstNameSearch(benchmark::State& state) {
    big_city& c = city();
    double first = 0, second = 0;
    auto none = [](uint32_t, const std::u16string&) { return true; };
    for (auto _ : state) {
        state.PauseTiming();
        NorvData::base_file file(c.file->wpath());
        const tbl_org* org = file.tables().get<tbl_org>();
        state.ResumeTiming();
        auto t0 = clock_type::now();
        org->search_by_name(none, u"ладб");
        auto t1 = clock_type::now();
        org->search_by_name(none, u"ладб");
        auto t2 = clock_type::now();
        first += std::chrono::duration<double>(t1 - t0).count();
        second += std::chrono::duration<double>(t2 - t1).count();
    }
    double n = double(state.iterations());
    state.counters["first_ms"] = first / n * 1e3;
    state.counters["second_ms"] = second / n * 1e3;
    state.counters["first_over_second"] = second > 0 ? first / second : 0;
}
BENCHMARK(BM_FirstNameSearch)->Unit(benchmark::kMillisecond);

// The full listing with branches (tbl_org::list_by_params with a name)
// against the FTS5 query joined to the organisations and their branches.
void BM_ListingVsFts5Join(benchmark::State& state) {
    big_city& c = city();
    const probe& p = kProbes[state.range(0)];
    const std::u16string text = p.text;
    state.SetLabel(std::string(p.kind) + " " + unicore::to_utf8(text));
    uint32_t found = 0, peer_found = 0;
    std::size_t branches = 0;
    std::vector<bench_peer::listing_row> rows;
    paired(
        state,
        [&] {
            auto q = c.org->new_list_by_params();
            q->set_name(text);
            branches = 0;
            found = q->execute([&](const NorvData::org_row_info& r) {
                branches += r.fils.size();
                return true;
            });
        },
        [&] { peer_found = c.peer->listing(text, rows); });
    state.counters["found"] = found;
    state.counters["fts5_found"] = peer_found;
    state.counters["branches"] = double(branches);
    state.counters["us_per_found"] = found ? state.counters["norv_ms"] * 1e3 / found : 0;
}
BENCHMARK(BM_ListingVsFts5Join)
    ->DenseRange(0, int(std::size(kProbes)) - 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
