// The organisation directory on a generated city of 50,000 organisations
// and 80,000 branches: a broad name search ("се") to its 2,000 card
// controllers, and the screen HTML of those 2,000 cards, each timed in the
// same iteration against the baseline: the table's search by parameters
// (list_by_params) on the same criteria, stopped at 2,000 organisations.
// Counters: "ratio" = the directory's time / the baseline's (aims: at most
// 2 for the search to cards, at most 1 for the cards' HTML), "cards".
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/support/generated_org_city.h"
#include "data/org_search.h"
#include "directory/criteria_set.h"
#include "directory/directory_org.h"
#include "directory/directory_page.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "storage/base_file.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/org_generator.h"
#include "tools/citywriter/org_sections_writer.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct big_city : norv_bench::generated_org_city {
    big_city() {
        directory = NorvDirectory::CreateDirectoryOrg(nullptr, base.get());
    }
    NorvCore::IDirectoryPtr directory;
};

big_city& city() {
    static big_city c;
    return c;
}

constexpr const char16_t* kName = u"се";

double baseline_seconds(size_t* found) {
    auto t0 = clock_type::now();
    auto query = city().base->tables().get<NorvData::tbl_org>()->new_list_by_params();
    query->set_name(kName);
    size_t n = 0;
    query->execute([&](const NorvData::org_row_info&) { return ++n < NorvDirectory::kMaxCards; });
    benchmark::DoNotOptimize(n);
    if (found) *found = n;
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

std::vector<NorvCore::IDirectoryViewCellControllerPtr> search_cards() {
    NorvCore::ICriteriaSetPtr set = NorvUtil::CreateCriteriaSet();
    set->put_Criterion(_bstr_t(u"norv_name").raw(), _variant_t(kName));
    Private::IDirectoryInternalPtr internal(city().directory);
    NorvCore::IDirectorySearchCursorPtr cursor;
    internal->Search(set, &cursor);
    std::vector<NorvCore::IDirectoryViewCellControllerPtr> cards;
    while (cursor) {
        NorvCore::IDirectoryViewCellControllerPtr c;
        if (cursor->Next(&c) != S_OK || !c) break;
        cards.push_back(c);
    }
    return cards;
}

void BM_SearchToCards(benchmark::State& state) {
    double mine = 0, base = 0;
    size_t cards = 0, found = 0;
    bool baseline_first = true;
    for (auto _ : state) {
        // The two take turns at going first, so that neither profits from
        // what the other left in the caches.
        if (baseline_first) base += baseline_seconds(&found);
        auto t0 = clock_type::now();
        auto list = search_cards();
        mine += std::chrono::duration<double>(clock_type::now() - t0).count();
        cards = list.size();
        if (!baseline_first) base += baseline_seconds(&found);
        baseline_first = !baseline_first;
    }
    state.counters["ratio"] = base > 0 ? mine / base : 0;
    state.counters["cards"] = double(cards);
    state.counters["baseline_found"] = double(found);
}
BENCHMARK(BM_SearchToCards)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_CardsScreenHTML(benchmark::State& state) {
    auto cards = search_cards();
    double mine = 0, base = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        base += baseline_seconds(nullptr);
        auto t0 = clock_type::now();
        bytes = 0;
        for (auto& c : cards) {
            NorvCore::IDirectoryHTMLViewCellControllerPtr html(c);
            _bstr_t text;
            html->MakeContent(text.GetAddress());
            bytes += text.view().size();
        }
        mine += std::chrono::duration<double>(clock_type::now() - t0).count();
    }
    state.counters["ratio"] = base > 0 ? mine / base : 0;
    state.counters["cards"] = double(cards.size());
    state.counters["chars"] = double(bytes);
}
BENCHMARK(BM_CardsScreenHTML)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
