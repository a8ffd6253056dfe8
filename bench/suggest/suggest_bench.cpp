// The name field's suggestion refresh per keystroke on a generated city of
// 50,000 organisations, against SQLite FTS5 (trigram tokenizer) finding the
// same case-insensitive substring matches over the same names.  A word is
// typed letter by letter from its third letter on (the field's threshold);
// each refresh is timed, and the counters give the 99th percentile of each
// side and their ratio (norv / fts5), measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/orgsearch/sqlite_peer.h"
#include "bench/support/generated_org_city.h"
#include "search/main_search_group.h"
#include "storage/base_file.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/org_generator.h"
#include "tools/citywriter/org_sections_writer.h"
#include "ui/commands/command_id_pool.h"
#include "util/utf8.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct big_city : NorvSearch::SearchContext, norv_bench::generated_org_city {
    big_city() {
        peer = std::make_unique<bench_peer::sqlite_names>(dir, geo);
        group = NorvSearch::NorvMainSearchRibbonGroup::Create(
            nullptr, nullptr, u"Основной поиск", u"Norv.Search.Main", u"0010NorvMainSearch",
            NorvUtil::AllocateCommandId());
        group->Build(this);
        name = dynamic_cast<NorvSearch::MainSearchOrgname*>(
            group->GetControls()->FindControl(NorvSearch::NorvMainSearchRibbonGroup::kOrgName));
    }
    NorvData::base_file* GetBaseFile() override { return base.get(); }
    NorvDirectory::DirectoryCollection* GetDirectoryCollection() override { return nullptr; }
    void PostDelayedSearch(std::weak_ptr<NorvDirectory::DelayedSearch>) override {}
    message_pump* GetMessageLoop() override { return nullptr; }

    std::unique_ptr<bench_peer::sqlite_names> peer;
    std::unique_ptr<NorvSearch::NorvMainSearchRibbonGroup> group;
    NorvSearch::MainSearchOrgname* name = nullptr;
};

big_city& city() {
    static big_city c;
    return c;
}

double p99(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
}

// The word typed: the first word of organisation `org` (its first name part).
std::u16string word_of(const big_city& c, size_t org) {
    const std::u16string& n = c.dir.orgs[org].name;
    size_t end = n.find(u' ');
    std::u16string w = n.substr(0, end == std::u16string::npos ? n.size() : end);
    return w.size() >= 3 ? w : n.substr(0, std::min<size_t>(n.size(), 8));
}

void BM_SuggestPerKeystrokeVsFts5(benchmark::State& state) {
    big_city& c = city();
    const std::u16string word = word_of(c, size_t(state.range(0)));
    state.SetLabel(unicore::to_utf8(word));
    // The first search reads the folded copy of the names.
    c.name->SetEditText(u"ааа");
    c.name->RefreshSuggestions();
    std::vector<double> norv, fts5;
    size_t shown = 0, found = 0;
    for (auto _ : state) {
        for (size_t len = 3; len <= word.size(); ++len) {
            std::u16string typed = word.substr(0, len);
            c.name->SetEditText(typed);
            auto t0 = clock_type::now();
            c.name->OnEditChanged();
            c.name->RefreshSuggestions();
            auto t1 = clock_type::now();
            found = c.peer->search(typed, [](uint32_t, const std::u16string&) { return true; });
            auto t2 = clock_type::now();
            shown = size_t(c.name->GetCount());
            norv.push_back(std::chrono::duration<double>(t1 - t0).count());
            fts5.push_back(std::chrono::duration<double>(t2 - t1).count());
        }
    }
    double a = p99(norv), b = p99(fts5);
    state.counters["norv_p99_ms"] = a * 1e3;
    state.counters["fts5_p99_ms"] = b * 1e3;
    state.counters["ratio"] = b > 0 ? a / b : 0;
    state.counters["shown"] = double(shown);
    state.counters["fts5_found"] = double(found);
}
BENCHMARK(BM_SuggestPerKeystrokeVsFts5)->Arg(0)->Arg(100)->Arg(2000)->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
