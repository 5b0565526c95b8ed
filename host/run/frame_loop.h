// The frame loop of a run: one frame step, and the two loops over it.
//
//   frame_step step(file, plan, built, passes, request.run, timed);
//   if (!step.run(delta, camera, width, height)) { step.report_failure(err, " at frame 3"); ... }
//
// A frame sets the engine state's frame delta and lets every module, in
// connection order, take the values of its connected inputs and compute;
// then the render textures are captured and the frame is drawn into the
// current framebuffer (render_passes.h, frame_drawing.h). A module that
// throws ends the frame; report_failure then names it as the file does.
// Timed (--stats), each module's compute and render, the host's drawing and
// the whole frame go into statistics(), the drawing finished before the
// clock is read; untimed, no GL is waited for.
//
// The step draws into whatever the context has bound, the samples of the
// window or the offscreen context (gl_context.h, live_window.h) when the run
// asks for more than one; the loops read the frame back through them, which
// resolves the samples first.
//
// The loops:
// - into files: run.frames frames, each read back after its step and
//   handed to the run's outputs (run_outputs.h), the progress on standard
//   error, a summary and the --stats table after the last one;
// - into the window (--window): frames at the run's rate, the camera moved
//   by the mouse, until the window closes or window_frames have been shown;
//   paused, the last outputs are drawn again, so that the camera still moves.
// A module that throws stops either loop with run_module_failed, naming the
// module and the frame; the frames written so far stay (and get their
// contact sheet). Ctrl-C, SIGTERM and SIGHUP stop the run into files the
// same way after the current frame, with 128 + the signal.
//
// Between two frames both loops call one hook (between_frames, live_graph.h): the
// changes from outside, a reset, a pause. A changed graph gets a new step.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "core/module_instance.h"
#include "run/live_graph.h"
#include "run/frame_drawing.h"
#include "run/graph_plan.h"
#include "run/render_passes.h"
#include "run/run_report.h"
#include "run/run_request.h"

namespace qel_host {

class frame_step : private frame_observer {
public:
    frame_step(const graph_file& file, const graph_plan& plan, built_graph& built, render_passes& passes,
               const run_settings& run, bool timed);

    // Computes and draws one frame at width x height (without `compute`,
    // draws the modules' last outputs again); false when a module threw.
    bool run(float frame_delta, const orbit_camera& camera, int width, int height, bool compute = true);
    // The module that threw in the last run(), named as the file names it, `when` after the operation.
    void report_failure(std::ostream& err, const std::string& when) const;

    const drawing_plan& drawing() const { return drawing_; }
    run_statistics& statistics() { return stats_; }
    const timing_rows& rows() const { return rows_; }

private:
    // Each module's step is timed, and the one running is remembered so
    // that an error can name it.
    void before_module(instance_id id) override;
    void after_module(instance_id id) override;

    const graph_file& file_;
    built_graph& built_;
    render_passes& passes_;
    const bool timed_;
    const drawing_plan drawing_;
    run_statistics stats_;
    const timing_rows rows_;
    instance_id current_ = 0;     // the module computing
    run_clock::time_point module_start_;
    double module_seconds_ = 0.0;  // the frame's computes so far
    frame_drawer drawer_;
    std::optional<module_error> failure_;
    size_t failed_module_ = 0;  // index in file.modules
};

class live_window;
class offscreen_gl_context;

// Both loops ask `changes` (null: nothing from outside) between every two
// frames; given, the frames into files come at the run's rate too, as in the
// window, since what drives them runs in real time.
int run_into_files(live_run& live, const run_request& request, offscreen_gl_context& gl, between_frames* changes,
                   std::ostream& out, std::ostream& err);

int run_in_window(live_run& live, const run_request& request, live_window& window, between_frames* changes,
                  std::ostream& out, std::ostream& err);

}  // namespace qel_host
