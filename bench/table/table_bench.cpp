// Column scans (row by row through the scanner, and block by block),
// random seeks and seeks by value over a generated table of short texts in
// blocks of 256 rows, each timed against a baseline run in the same
// iteration: a plain sequential read of the same "data" bytes into memory.
// The counter "ratio" is (operation time) / (baseline time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <random>

#include "storage/column_service.h"
#include "storage/table_filter.h"
#include "storage/text_block_scan.h"
#include "storage/value_file.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/table_writer.h"

namespace {

using clock_type = std::chrono::steady_clock;
using NorvData::srv_fld_data_file_gen;
using NorvData::srv_ifld_data_file_gen;

constexpr uint32_t kBlockRows = 256;

struct fixture {
    // The generator is seeded with the row count, so a given size yields the same table in every
    // run and times stay comparable. `rows` must be at least 1, because `keys.back()` below needs
    // an element.
    explicit fixture(uint32_t rows) : rows(rows) {
        std::mt19937 rng(rows);
        static const char16_t* stems[] = {u"Ленина", u"Main St", u"Мира",
                                          u"Oak",    u"Садовая", u"Заречье"};
        std::vector<std::u16string> texts;
        std::vector<uint32_t> keys;
        texts.reserve(rows);
        keys.reserve(rows);
        for (uint32_t i = 0; i < rows; ++i) {
            std::u16string t = stems[rng() % 6];
            t += u' ';
            // Appends a number from 1 to 999 with its lowest digit first, so 120 becomes "021".
            // Starting at 1 gives each text at least one digit, as the loop would add nothing for
            // 0.
            for (uint32_t v = 1 + rng() % 999; v; v /= 10) t += char16_t(u'0' + v % 10);
            texts.push_back(std::move(t));
            // Four rows in succession share a key, and keys rise from 1: rows 1 to 4 hold key 1,
            // rows 5 to 8 key 2. With 100,000 rows the last key is 25,000.
            keys.push_back(i / 4 + 1);
        }
        citywriter::table_writer w;
        w.add(citywriter::column::text("name", texts, kBlockRows));
        w.add(citywriter::column::indexed("fk", keys, kBlockRows));
        file = std::make_unique<norv_test::temp_file>(w.finish());
        view = unicore::file_view::open(file->wpath());
        table = std::make_unique<NorvData::block_directory>(view);
        name_dir =
            std::make_unique<NorvData::block_directory>(NorvData::column_directory(*table, "name"));
        fk_dir =
            std::make_unique<NorvData::block_directory>(NorvData::column_directory(*table, "fk"));
        names = std::make_unique<srv_fld_data_file_gen>(*name_dir);
        fk = std::make_unique<srv_ifld_data_file_gen>(*fk_dir);
        max_key = keys.back();
    }
    uint32_t rows;
    uint32_t max_key = 0;
    // Members are destroyed in reverse order, so the column readers go first, then the directories
    // and the view they were opened from, and the temporary file last. Keep this order when adding
    // members.
    std::unique_ptr<norv_test::temp_file> file;
    unicore::file_view view;
    std::unique_ptr<NorvData::block_directory> table, name_dir, fk_dir;
    std::unique_ptr<srv_fld_data_file_gen> names;
    std::unique_ptr<srv_ifld_data_file_gen> fk;
};

// Builds the table for a size on first request and keeps it until the program ends, so benchmarks
// of the same size share it. Callers ask for it before their timed loop, which keeps the building
// out of the measurements.
fixture& city(uint32_t rows) {
    static std::map<uint32_t, std::unique_ptr<fixture>> made;
    auto& f = made[rows];
    if (!f) f = std::make_unique<fixture>(rows);
    return *f;
}

// The baseline: the bytes of "data" read front to back into memory.
double read_sequentially(const unicore::file_view& data) {
    // The clock starts before the buffer is allocated, so allocating and zeroing it count towards
    // the baseline.
    auto t0 = clock_type::now();
    std::vector<uint8_t> all(data.length());
    constexpr uint32_t kStep = 1u << 16;
    // The last step is cut to what is left: 150,000 bytes are read as 65,536, 65,536 and 18,928.
    for (uint32_t at = 0; at < data.length(); at += kStep)
        data.read_at(at, all.data() + at, std::min(kStep, data.length() - at));
    benchmark::DoNotOptimize(all.data());
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

template <class F>
double timed(F&& f) {
    auto t0 = clock_type::now();
    f();
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Each iteration runs the baseline over data, then op; the counters report
// their ratio and the baseline's time.
template <class Op>
void against_baseline(benchmark::State& state, const unicore::file_view& data, Op&& op) {
    double op_time = 0, base = 0;
    for (auto _ : state) {
        // The baseline runs first, so the operation finds bytes that were read a moment ago.
        // Neither part is paused, so the library's own time column covers both together; only the
        // counters separate them.
        base += read_sequentially(data);
        op_time += timed(op);
    }
    // A ratio of the summed times, not a mean of the ratios of single iterations, so one odd
    // iteration weighs less.
    state.counters["ratio"] = base > 0 ? op_time / base : 0;
    state.counters["baseline_ms"] = base * 1000 / double(state.iterations());
}

void BM_FullScan(benchmark::State& state) {
    fixture& f = city(uint32_t(state.range(0)));
    against_baseline(state, f.name_dir->at("data"), [&] {
        // The scan is set up inside the timed operation, so its cost counts in each iteration.
        NorvData::qit_table_scan scan;
        auto* name =
            scan.add_column<NorvData::srv_field_separate_val_file<std::u16string>>(*f.names, 65536);
        std::size_t chars = 0;
        // Table rows are numbered from 1. Summing the lengths makes the loop ask for each value,
        // and the sum is handed to DoNotOptimize so that the work is not dropped.
        for (bool ok = scan.seek(1); ok; ok = scan.skip(1)) chars += name->value_ref().size();
        benchmark::DoNotOptimize(chars);
    });
}

// The same scan block by block (text_block_scan): each call reads a block
// of "data", descrambles it and decodes all its rows.
void BM_FullScanBlocks(benchmark::State& state) {
    fixture& f = city(uint32_t(state.range(0)));
    against_baseline(state, f.name_dir->at("data"), [&] {
        NorvData::text_block_scan blocks(*f.names);
        NorvData::text_block b;
        std::size_t chars = 0;
        while (blocks.next(b))
            for (uint32_t i = 0; i < b.rows(); ++i) chars += b.text(i).size();
        benchmark::DoNotOptimize(chars);
    });
}

// The same scan passing over the values: only their length prefixes are read.
void BM_FullScanRows(benchmark::State& state) {
    fixture& f = city(uint32_t(state.range(0)));
    against_baseline(state, f.name_dir->at("data"), [&] {
        NorvData::qit_table_scan scan;
        scan.add_column<NorvData::srv_field_separate_val_file<std::u16string>>(*f.names, 65536);
        uint32_t rows = 0;
        for (bool ok = scan.seek(1); ok; ok = scan.skip(1)) ++rows;
        benchmark::DoNotOptimize(rows);
    });
}

void BM_RandomSeeks(benchmark::State& state) {
    fixture& f = city(uint32_t(state.range(0)));
    std::mt19937 rng(7);
    std::vector<uint32_t> rows(100000);
    // Rows are drawn before timing and from a fixed seed, within 1 to `f.rows`. The number of
    // seeks stays at 100,000 for both table sizes while the baseline grows with the table, so
    // ratios of different sizes don't compare directly.
    for (auto& r : rows) r = 1 + rng() % f.rows;
    against_baseline(state, f.name_dir->at("data"), [&] {
        NorvData::srv_field_separate_val_file<std::u16string> v(f.names->open_data_file_8k());
        std::size_t chars = 0;
        for (uint32_t r : rows)
            if (v.seek(r)) chars += v.value().size();
        benchmark::DoNotOptimize(chars);
    });
}

void BM_SeekByValue(benchmark::State& state) {
    fixture& f = city(uint32_t(state.range(0)));
    std::mt19937 rng(9);
    std::vector<uint32_t> keys(100000);
    // Each key drawn lies within 1 to `max_key` and so exists in the table. At the sizes
    // registered below each has four rows, which makes 400,000 rows visited per iteration.
    for (auto& k : keys) k = 1 + rng() % f.max_key;
    using V = NorvData::srv_field_grouped_val_file<uint32_t, NorvData::indexed_data_file>;
    // The baseline here reads the "fk" column's data, not that of "name" as in the other
    // benchmarks.
    against_baseline(state, f.fk_dir->at("data"), [&] {
        NorvData::qit_table_idxfilter it;
        it.add_index_filter<NorvData::qit_table_idxfilter::data_field_idxfilter<V>>(*f.fk, 8192);
        std::size_t rows = 0;
        for (uint32_t k : keys)
            for (bool ok = it.find_first_free(k); ok; ok = it.next(1)) ++rows;
        benchmark::DoNotOptimize(rows);
    });
}

// The arguments are row counts, so the benchmarks below share two tables between them.
BENCHMARK(BM_FullScan)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScanBlocks)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScanRows)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomSeeks)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekByValue)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
