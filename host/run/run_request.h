// What a run is asked to do: the graph file's run settings with the
// command line applied, where the frames go, the exports, and the checks of
// the request that come before any module runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/graph_file.h"
#include "run/graph_plan.h"
#include "run/media_output.h"

namespace qel_host {

// The most memory a graph's textures may take by default (texture_budget.h):
// far beyond what the examples need (a few MiB), well within a shared machine.
constexpr uint64_t default_texture_memory_mib = 4096;

struct run_request {
    run_settings run;
    std::string output_directory;
    bool stats = false;   // print the per-module timing table
    bool window = false;  // show a live window instead of writing images
    long window_frames = -1;  // frames the window shows before it closes; -1: until the user closes it
    bool quiet = false;   // only problems are said: no progress line, summary or note
    bool sheet_labels = false;  // each contact-sheet tile carries its frame number
    uint64_t max_count = default_max_count;  // the most elements an input may ask for (--max-count)
    uint64_t texture_memory_mib = default_texture_memory_mib;  // the most the textures may take (--texture-memory)
    std::vector<export_request> exports;
    std::string export_directory;  // where exports go; empty: output_directory
    bool watch = false;  // the graph file is read again when saved (graph_watch.h)
    int osc_port = -1;   // OSC messages taken on this UDP port (osc_receiver.h); -1: none
    std::string osc_address = "127.0.0.1";  // and on this address only
    std::vector<media_request> media;        // videos and animations beside the frames (--video, --animation)
    const media_writers* writers = nullptr;  // what writes the media (run/media_files.h); null: nothing
};

// The run's frame rate for its videos and animations: 1 / frame delta, a
// whole number when it is one but for the float's rounding (a rate of 30
// keeps 1/30 s as a float).
double frames_per_second(const run_settings& run);

// How messages name an export: "--export-mesh blobs.mesh", or its place in
// the file, "exports[0] blobs.mesh".
std::string export_where(const export_request& e);

// Problems of the options alone, found before any library is loaded: what
// --window cannot honour, export formats that do not fit, export frames
// past the run.
std::vector<std::string> check_run_options(const run_request& request);

// Problems of the exports that only the resolved graph can tell: an unknown
// instance or output, an output of another type.
std::vector<std::string> check_exports(const graph_file& file, const graph_plan& plan, const run_request& request);

}  // namespace qel_host
