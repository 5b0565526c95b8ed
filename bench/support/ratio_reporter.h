// The console reporter every benchmark program uses to print its ratios:
// it shows Google Benchmark's table as usual and keeps, for each benchmark,
// the time of one iteration in seconds. With repetitions it keeps the
// fastest one: on a shared machine the slower runs only add other programs'
// time.
//
// Colours only on a terminal (a custom reporter does not get Google
// Benchmark's own --benchmark_color=auto choice). Debian's build of the
// library is made without NDEBUG, so it warns "Library was built as DEBUG"
// before every run; that concerns the library's own checks, not the code
// measured (a Release build), and is replaced by one line saying so.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    ratio_reporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    bool ReportContext(const Context& context) override {
        std::ostream& err = GetErrorStream();
        std::ostringstream captured;
        SetErrorStream(&captured);
        const bool ok = ConsoleReporter::ReportContext(context);
        SetErrorStream(&err);
        std::istringstream lines(captured.str());
        for (std::string line; std::getline(lines, line);) {
            if (line.find("Library was built as DEBUG") == std::string::npos) err << line << "\n";
            else err << "(the distribution's benchmark library is a build without NDEBUG and warns of it; the code "
                        "measured here is a Release build)\n";
        }
        return ok;
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
            const double seconds = r.real_accumulated_time / double(r.iterations);
            const std::string& args = r.run_name.args;
            keep_fastest(r.run_name.function_name + (args.empty() ? "" : "/" + args), seconds);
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

// Google Benchmark's set-up, every benchmark run and reported to
// `reporter`, and its shut-down. With `repetitions` above 0, each benchmark
// is repeated that often unless the command line asks for another number.
inline void run_benchmarks(int argc, char** argv, ratio_reporter& reporter, int repetitions = 0) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitions_given = false;
    for (char* a : args) repetitions_given |= std::string(a).rfind("--benchmark_repetitions", 0) == 0;
    std::string repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
    if (repetitions > 0 && !repetitions_given) args.push_back(repeat.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

// "within" when `ratio` meets its target (at most `target`, or at least it
// when `at_least`), "missed" otherwise.
inline const char* verdict(double ratio, double target, bool at_least = false) {
    return (at_least ? ratio >= target : ratio <= target) ? "within" : "missed";
}

// "  (target at most 1.10: within)"
inline std::string target_text(double ratio, double target, bool at_least = false) {
    char text[80];
    std::snprintf(text, sizeof text, "  (target at %s %.2f: %s)", at_least ? "least" : "most", target,
                  verdict(ratio, target, at_least));
    return text;
}
