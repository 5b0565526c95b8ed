// What a run is asked to do: the graph file's run settings with the
// command line applied, where the frames go, the exports, and the checks of
// the request that come before any module runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/graph_file.h"
#include "run/graph_plan.h"

namespace qel_host {

struct export_request {
    enum class kind { mesh, particles };
    kind what = kind::mesh;
    parameter_ref output;
    std::string format;  // "obj" or "ply" for meshes, "csv" or "ply" for particles
    int frame = -1;      // 0-based; -1: the last frame
    bool skip_parked = false;  // particles: leave out those of size 0
};

struct run_request {
    run_settings run;
    std::string output_directory;
    bool stats = false;   // print the per-module timing table
    bool window = false;  // show a live window instead of writing images
    long window_frames = -1;  // frames the window shows before it closes; -1: until the user closes it
    bool quiet = false;   // no closing summary line
    uint64_t max_count = default_max_count;  // the most elements an input may ask for (--max-count)
    std::vector<export_request> exports;
    std::string export_directory;  // where exports go; empty: output_directory
    bool watch = false;  // the graph file is read again when saved (graph_watch.h)
    int osc_port = -1;   // OSC messages taken on this UDP port (osc_receiver.h); -1: none
    std::string osc_address = "127.0.0.1";  // and on this address only
};

// Problems of the options alone, found before any library is loaded: what
// --window cannot honour, export formats that do not fit, export frames
// past the run.
std::vector<std::string> check_run_options(const run_request& request);

// Problems of the exports that only the resolved graph can tell: an unknown
// instance or output, an output of another type.
std::vector<std::string> check_exports(const graph_file& file, const graph_plan& plan, const run_request& request);

}  // namespace qel_host
