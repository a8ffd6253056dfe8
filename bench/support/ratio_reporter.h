// The console report of a benchmark program that also prints the ratios of
// chosen benchmarks' times after the table (each against a baseline measured
// in the same run).  Header only.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace norv_bench {

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // The time of `a` over that of `b`, or a negative value when either is missing.
    double ratio(const std::string& a, const std::string& b) const {
        auto x = times_.find(a), y = times_.find(b);
        if (x == times_.end() || y == times_.end() || y->second <= 0) return -1;
        return x->second / y->second;
    }
    // The time of a benchmark in its unit, or a negative value.
    double time(const std::string& name) const {
        auto x = times_.find(name);
        return x == times_.end() ? -1 : x->second;
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace norv_bench
