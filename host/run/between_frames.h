// What may change a running graph from outside, applied between two frames
// on the frame loop's own thread: a saved graph file (--watch, graph_watch.h),
// OSC messages (--osc, osc_receiver.h) and the window's keys.
//
//   live_run run{std::move(live), starter};
//   between_frames_list changes;
//   changes.add(watch);                       // each source asked in turn
//   ... before each frame: changes.apply(run, err) ...
//
// A source may set number inputs of the running modules, put a new graph in
// run.graph, or ask through run.control for a pause, a single step or a
// reset. apply() is true when the graph or its file changed, so that what
// the loop made from them (the drawing, the timing rows) is made again.
// Sources are polled, never waited for: a run without them asks nothing.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "run/live_graph.h"
#include "run/run_status.h"

namespace qel_host {

struct live_control {
    bool paused = false;
    bool step_once = false;   // while paused: run one frame, then stay paused
    bool reset = false;       // build the graph again from its file, as at the start
    bool save_frame = false;  // write the frame shown as a PNG file (the window)
    long frame = 0;           // frames run so far
};

struct live_run {
    std::unique_ptr<live_graph> graph;
    const graph_starter& starter;
    live_control control;

    // Puts `fresh` in place of the graph running, which is released first.
    void replace(std::unique_ptr<live_graph> fresh, std::ostream& err) {
        graph->release(run_ok, err);
        graph = std::move(fresh);
    }
};

class between_frames {
public:
    virtual ~between_frames() = default;
    virtual bool apply(live_run& run, std::ostream& err) = 0;
};

class between_frames_list : public between_frames {
public:
    void add(between_frames& source) { sources_.push_back(&source); }
    bool empty() const { return sources_.empty(); }
    bool apply(live_run& run, std::ostream& err) override {
        bool changed = false;
        for (between_frames* source : sources_) changed = source->apply(run, err) || changed;
        return changed;
    }

private:
    std::vector<between_frames*> sources_;
};

}  // namespace qel_host
