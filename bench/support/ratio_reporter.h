// The console reporter every benchmark program uses to print its ratios:
// it shows Google Benchmark's table as usual and keeps, for each benchmark,
// the time of one iteration in seconds. With repetitions it keeps the
// fastest one: on a shared machine the slower runs only add other programs'
// time.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
            const double seconds = r.real_accumulated_time / double(r.iterations);
            keep_fastest(r.run_name.function_name + r.run_name.args, seconds);
        }
    }

    // Seconds per iteration of the benchmark of that name (with its
    // arguments, as in "BM_Step/1000"), or 0 when it did not run.
    double operator[](const std::string& name) const {
        auto it = seconds_.find(name);
        return it == seconds_.end() ? 0.0 : it->second;
    }

private:
    void keep_fastest(const std::string& name, double seconds) {
        auto it = seconds_.find(name);
        if (it == seconds_.end() || seconds < it->second) seconds_[name] = seconds;
    }

    std::map<std::string, double> seconds_;
};
