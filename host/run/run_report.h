// What a run says: the host's squares it draws in place of a renderer, a
// module that failed, what each module published last, and the --stats
// table: per-frame timings, with its rows.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/module_instance.h"
#include "run/frame_drawing.h"
#include "run/graph_file.h"
#include "run/graph_plan.h"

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

// Said once per run, on standard error: which particle outputs reach no
// renderer and are drawn as the host's own squares instead.
void report_host_squares(const drawing_plan& drawing, std::ostream& err);

// One line for a module that threw: named as the file names it when the
// instance is known, with `when` (" at frame 3") after the operation.
void report_module_failure(std::ostream& err, const module_error& e, const std::string& name_in_file,
                           const std::string& when = "");

// What each module published in the last frame, one line per module:
//   disc (mesh;particles;mesh_disc): mesh = mesh: 84 vertices, 40 faces
void print_last_outputs(const graph_file& file, const graph_plan& plan, built_graph& built, std::ostream& out);

// Rows of the --stats table: modules in run order, render outputs, then the host's steps.
struct timing_rows {
    std::vector<size_t> compute;  // per instance
    std::vector<size_t> render;   // per entry of drawing_plan::renders
    size_t modules = 0, drawing = 0, frame = 0, output = 0;
};

timing_rows add_timing_rows(run_statistics& stats, const graph_file& file, const graph_plan& plan,
                            const built_graph& built, const drawing_plan& drawing);

// The table, then the modules' share of a 60 frames-per-second frame.
void print_stats(run_statistics& stats, const timing_rows& rows, std::ostream& out);

}  // namespace qel_host
