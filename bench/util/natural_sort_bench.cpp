// Sorting house numbers with the natural collation against std::sort with the
// plain code-unit comparison of std::u16string, on the same data in the same
// run; the ratio of the two times is printed at the end for each size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "util/text.h"

namespace {

// Deterministic house numbers: "12", "12а", "12/3", "12 к2", "7б/1".
std::vector<std::u16string> house_numbers(std::size_t n) {
    std::vector<std::u16string> v;
    v.reserve(n);
    // The seed is fixed, so a given n yields the same list on each call, and the plain and natural
    // sorts of one size start from identical data.
    std::uint32_t state = 12345;
    auto next = [&](std::uint32_t range) {
        state = state * 1103515245u + 12345u;
        // The low bits of this generator repeat with short periods, so they are shifted away
        // before the remainder is taken. The result lies in 0 to range - 1, and range must not be
        // zero.
        return (state >> 8) % range;
    };
    for (std::size_t i = 0; i < n; ++i) {
        std::u16string s = unicore::decimal_text(1 + next(350));
        // Draws 4 and 5 reach the default, leaving about a third of the numbers bare. With 12 as
        // the number, draw 3 followed by 0 and 2 gives "12а/3".
        switch (next(6)) {
            case 0:
                s += static_cast<char16_t>(u'а' + next(5));
                break;
            case 1:
                s += u"/" + unicore::decimal_text(1 + next(12));
                break;
            case 2:
                s += u" к" + unicore::decimal_text(1 + next(4));
                break;
            case 3:
                s += static_cast<char16_t>(u'а' + next(3));
                s += u"/" + unicore::decimal_text(1 + next(3));
                break;
            default:
                break;
        }
        v.push_back(std::move(s));
    }
    return v;
}

void BM_SortPlain(benchmark::State& state) {
    const auto data = house_numbers(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Each iteration sorts a fresh copy, since a second sort of the same vector would meet
        // sorted input. The copy is timed in both benchmarks, so it pulls their ratio slightly
        // towards 1.
        auto v = data;
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SortNatural(benchmark::State& state) {
    const auto data = house_numbers(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto v = data;
        std::sort(v.begin(), v.end(), [](const std::u16string& a, const std::u16string& b) {
            // Strictly less than zero: std::sort needs equal elements to compare false both ways.
            return unicore::text_compare_natural(a, b) < 0;
        });
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// print_ratios looks results up by these function names and sizes, so a change here must be made
// there too.
BENCHMARK(BM_SortPlain)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortNatural)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration to print the ratios after the table.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Aggregate rows such as mean and median are skipped. With repetitions, the last one
        // overwrites the earlier times.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const {
        for (const char* size : {"1000", "10000", "100000"}) {
            auto plain = times_.find(std::string("BM_SortPlain/") + size);
            auto natural = times_.find(std::string("BM_SortNatural/") + size);
            // A benchmark left out by a command-line filter has no entry, and its size is then
            // passed over.
            if (plain == times_.end() || natural == times_.end() || plain->second <= 0) continue;
            std::printf("natural / plain sort of %s house numbers: %.2f\n", size,
                        natural->second / plain->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
