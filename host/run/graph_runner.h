// Running a resolved graph: what it draws into, and its life from the seed
// to the last module released.
//
//   draw_target target(request);      // before any module exists
//   ... resolve the file ...
//   int status = run_graph_file(file, plan, images, plugins, request, target, changes, out, err);
//
// run_graph_file starts the graph (live_graph.h: the seed, the host's
// textures and the render textures' targets, the modules, the pre-roll),
// runs the frame loop (frame_loop.h: into files, or into the window, with
// what `changes` brings between frames) and releases every module before
// the textures go.
#pragma once

#include <iosfwd>
#include <memory>

#include "run/graph_file.h"
#include "run/graph_plan.h"
#include "run/graph_textures.h"
#include "run/run_request.h"
#include "run/run_status.h"

namespace qel_host {

struct between_frames;
class live_window;
class offscreen_gl_context;
class virtual_display;

// What a run draws into, made before any module exists: a private Xvfb when
// offscreen drawing has no display, then the window (--window) or the
// offscreen context, current from then on, drawing at the run's samples.
// Throws render_error; sample_count_error (multisample_framebuffer.h) when
// the driver offers fewer samples than the run asks for.
class draw_target {
public:
    explicit draw_target(const run_request& request);
    ~draw_target();
    draw_target(const draw_target&) = delete;
    draw_target& operator=(const draw_target&) = delete;

    live_window* window() { return window_.get(); }  // null for an offscreen run
    offscreen_gl_context* offscreen() { return offscreen_.get(); }  // null for a run in the window
    // The samples per pixel the driver took for the count asked for.
    int samples() const;

private:
    std::unique_ptr<virtual_display> xvfb_;  // first made, last gone
    std::unique_ptr<offscreen_gl_context> offscreen_;
    std::unique_ptr<live_window> window_;
};

// Starts the graph and runs it into `target`; `changes` (null for none) is
// asked between every two frames (between_frames, live_graph.h). Messages go to `out`
// (results) and `err` (problems). Call only for a file that resolved
// without problems.
int run_graph_file(graph_file file, graph_plan plan, texture_images images, const plugin_path& plugins,
                   const run_request& request, draw_target& target, between_frames* changes, std::ostream& out,
                   std::ostream& err);

}  // namespace qel_host
