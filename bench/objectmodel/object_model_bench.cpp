// The organisation rows of the object model on the generated city of the
// organisation benchmarks: 30,000 organisations walked through the public
// interfaces (ITable::GetRecord, then "name", "stable_id" and "fil_count"
// through IDataRow::get_Value, on a new database each time so that no row is
// cached), timed in the same iteration against the baseline: the same
// columns read through the data tables' queries directly.
// Counters: "ratio" = the interfaces' time / the baseline's (aim: at most 3),
// "rows".
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/support/generated_org_city.h"
#include "data/objects/data_objects.h"
#include "data/tbl_fil.h"
#include "data/tbl_org.h"
#include "platform/com/bstr.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int32_t kRows = 30000;

norv_bench::generated_org_city& city() {
    static norv_bench::generated_org_city c;
    return c;
}

double baseline_seconds(size_t* chars) {
    auto t0 = clock_type::now();
    auto& tables = city().base->tables();
    auto card = tables.get<NorvData::tbl_org>()->new_query_cardscan();
    auto fils = tables.get<NorvData::tbl_fil>()->new_query_org();
    size_t n = 0;
    for (uint32_t i = 1; i <= uint32_t(kRows); ++i) {
        if (!card->seek(i)) continue;
        n += card->name().size() + (card->id() & 1);
        if (fils->first_of(i)) n += fils->run_length();
    }
    benchmark::DoNotOptimize(n);
    if (chars) *chars = n;
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

double interfaces_seconds(size_t* chars) {
    auto t0 = clock_type::now();
    NorvObjects::NorvCOMDatabase database(*city().base);
    NorvCore::IDatabasePtr db = database.GetDatabase();
    NorvCore::ITable* raw = nullptr;
    db->get_Table(_bstr_t(u"norv_org").raw(), &raw);
    NorvCore::ITablePtr table(raw, false);
    _bstr_t name(u"name"), stable(u"stable_id"), fils(u"fil_count");
    size_t n = 0;
    for (int32_t i = 1; i <= kRows; ++i) {
        NorvCore::IDataRow* row = nullptr;
        if (table->GetRecord(i, &row) != S_OK) continue;
        _variant_t v;
        row->get_Value(name.raw(), &v);
        if (v.vt == VT_BSTR) n += SysStringLen(v.bstrVal);
        _variant_t id;
        row->get_Value(stable.raw(), &id);
        n += id.intVal & 1;
        _variant_t count;
        row->get_Value(fils.raw(), &count);
        n += count.intVal;
        row->Release();
    }
    benchmark::DoNotOptimize(n);
    if (chars) *chars = n;
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

void BM_OrganisationRows(benchmark::State& state) {
    double mine = 0, base = 0;
    size_t mine_n = 0, base_n = 0;
    bool baseline_first = true;
    city();
    for (auto _ : state) {
        // The two take turns at going first.
        if (baseline_first) base += baseline_seconds(&base_n);
        mine += interfaces_seconds(&mine_n);
        if (!baseline_first) base += baseline_seconds(&base_n);
        baseline_first = !baseline_first;
    }
    state.counters["ratio"] = base > 0 ? mine / base : 0;
    state.counters["rows"] = kRows;
    state.counters["same_values"] = mine_n == base_n ? 1 : 0;
}
BENCHMARK(BM_OrganisationRows)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
