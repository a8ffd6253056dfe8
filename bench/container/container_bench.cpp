// The first tables() call of a 200 MB city file (which reads and CRC-checks
// the directory section) against a plain sequential read of the same bytes
// in the same iteration.  The counter "ratio" is (tables time) / (read time);
// the target is below 1.5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>

#include "storage/base_file.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_file_writer.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct big_city {
    explicit big_city(uint32_t megabytes) {
        citywriter::bytes blob(std::size_t(megabytes) << 20);
        std::mt19937 rng(1);
        for (auto& b : blob) b = uint8_t(rng());
        citywriter::city_file_writer w;
        w.blocks.add("data",
                     citywriter::block_directory_writer().add("blob", std::move(blob)).finish());
        file = std::make_unique<norv_test::temp_file>(w.finish());
        path = file->wpath();
    }
    std::unique_ptr<norv_test::temp_file> file;
    std::u16string path;
};

void BM_FirstTablesCall(benchmark::State& state) {
    static big_city city(static_cast<uint32_t>(state.range(0)));
    unicore::file_view whole = unicore::file_view::open(city.path);
    double op = 0, base = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        std::vector<uint8_t> chunk(1u << 16);
        uint64_t sum = 0;
        for (uint32_t at = 0; at < whole.length(); at += uint32_t(chunk.size())) {
            uint32_t n = whole.read_at(at, chunk.data(), uint32_t(chunk.size()));
            sum += chunk[n / 2];
        }
        benchmark::DoNotOptimize(sum);
        auto t1 = clock_type::now();
        NorvData::base_file f(city.path);
        benchmark::DoNotOptimize(&f.tables());
        auto t2 = clock_type::now();
        base += std::chrono::duration<double>(t1 - t0).count();
        op += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = base > 0 ? op / base : 0;
}

BENCHMARK(BM_FirstTablesCall)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
