// Per-frame timings of a run, and the table --stats prints.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

namespace qel_host {

// The clock of every timing of a run.
using run_clock = std::chrono::steady_clock;

inline double seconds_since(run_clock::time_point start) {
    return std::chrono::duration<double>(run_clock::now() - start).count();
}

class run_statistics {
public:
    // One row per timed part: a module's compute or render, or a host step.
    size_t add_row(std::string label, std::string what);
    void record(size_t row, double seconds) { rows_[row].samples.push_back(seconds); }

    // Frames recorded so far in `row`.
    size_t samples(size_t row) const { return rows_[row].samples.size(); }
    double median_ms(size_t row) const;
    double max_ms(size_t row) const;

    // A table: label, what, median and maximum in milliseconds.
    void print(std::ostream& out) const;

private:
    struct row {
        std::string label, what;
        std::vector<double> samples;  // seconds, one per frame
    };
    std::vector<row> rows_;
};

}  // namespace qel_host
