// The frame loops of a run, both built on one frame_step (frame_step.h):
//
// - into files: run.frames frames, each computed, drawn, read back and
//   handed to the run's outputs (run_outputs.h), the progress on standard
//   error, a summary and the --stats table after the last one;
// - into the window (--window): frames at the run's rate, the camera moved
//   by the mouse, until the window closes or window_frames have been shown.
//
// A module that throws stops either loop: the error names the module and the
// frame, and the status is run_module_failed; the frames written so far stay
// (and get their contact sheet). Ctrl-C stops the run into files the same
// way after the current frame, with run_interrupted.
#pragma once

#include <iosfwd>

#include "run/graph_plan.h"
#include "run/render_passes.h"
#include "run/run_request.h"

namespace qel_host {

class live_window;

int run_into_files(const graph_file& file, const graph_plan& plan, built_graph& built, render_passes& passes,
                   const run_request& request, std::ostream& out, std::ostream& err);

int run_in_window(const graph_file& file, const graph_plan& plan, built_graph& built, render_passes& passes,
                  const run_request& request, live_window& window, std::ostream& out, std::ostream& err);

}  // namespace qel_host
