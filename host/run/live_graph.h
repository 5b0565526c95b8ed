// A graph as a run holds it, from its file to its modules: everything a
// frame refers to, made together, so that a saved graph file (--watch) or a
// reset can put a new one in place of the running one between two frames.
//
//   live_run run{plugins, request, nullptr, {}};
//   run.graph = run.start(file, plan, images, err);
//   if (!run.graph) return run_module_failed;            // said on err
//   ... frames ...
//   status = run.graph->release(status, err);
//
// start() seeds the shared random source with the run's seed, uploads the
// host's textures, attaches the render textures' targets, builds the graph
// (every texture input given its texture) and computes the pre-roll frames:
// the same file, seed and settings start the same way every time. A
// module's own state (particles, ball positions) lives in its instance, so a
// change of input values only goes to the running modules instead
// (same_modules_and_connections, set_number_inputs).
#pragma once

#include <iosfwd>
#include <memory>

#include "run/graph_file.h"
#include "run/graph_plan.h"
#include "run/graph_textures.h"
#include "run/render_passes.h"
#include "run/run_request.h"
#include "run/run_status.h"

namespace qel_host {

// Declared in the order made; destroyed the other way, so that the modules
// go before the render targets and textures they were given.
struct live_graph {
    graph_file file;
    graph_plan plan;
    texture_images images;
    std::unique_ptr<graph_textures> textures;
    std::unique_ptr<render_passes> passes;  // refers to `file`: the graph lives behind a pointer
    built_graph built;

    // Releases every module; one that throws is reported on `err` and turns
    // a clean `status` into run_module_failed.
    int release(int status, std::ostream& err);
};

struct live_control {
    bool paused = false;
    bool step_once = false;   // while paused: run one frame, then stay paused
    bool reset = false;       // build the graph again from its file, as at the start
    bool save_frame = false;  // write the frame shown as a PNG file (the window)
    long frame = 0;           // frames run so far
};

// A run's graph and what starts it and steers it between frames.
struct live_run {
    const plugin_path& plugins;
    const run_request& request;
    std::unique_ptr<live_graph> graph;
    live_control control;

    // The graph of a file that resolved without problems, built and
    // pre-rolled; null, said on `err`, when a module threw. Throws
    // render_error and host_error as building does.
    std::unique_ptr<live_graph> start(graph_file file, graph_plan plan, texture_images images,
                                      std::ostream& err) const;

    // start() for a graph to replace the one that runs, a render_error or
    // host_error said on `err` too; once it started, the graph running is
    // released and the new one put in its place. False when it did not start.
    bool replace(graph_file file, graph_plan plan, texture_images images, std::ostream& err);
};

// True when `a` and `b` have the same modules (names, libraries, modules,
// drawing) and connections, and give texture inputs the same textures: then
// only number inputs differ, and they can go to the running modules.
bool same_modules_and_connections(const graph_file& a, const graph_file& b);

// Gives the running modules of `live` the number inputs of `file` (which
// has the same modules and connections) and keeps `file` as the graph's.
void set_number_inputs(live_graph& live, graph_file file);

// What may change a running graph from outside, applied between two frames
// on the frame loop's own thread: a saved graph file (--watch, graph_watch.h),
// OSC messages (--osc, osc_receiver.h) and the window's keys. A source may
// set number inputs of the running modules, put a new graph in run.graph,
// or ask through run.control for a pause, a single step or a reset. apply()
// is true when the graph or its file changed, so that what the loop made
// from them (the drawing, the timing rows) is made again. Sources are
// polled, never waited for: a run without them asks nothing.
struct between_frames {
    virtual ~between_frames() = default;
    virtual bool apply(live_run& run, std::ostream& err) = 0;
};

}  // namespace qel_host
