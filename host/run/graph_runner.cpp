/*
 * Makes the surface a run draws into, then takes a graph through start, frame loop and release,
 * and turns the outcome into an exit status. The caller owns the surface, so it outlives the graph
 * that uses it. Errors thrown on the way become one line on the error stream and a failed status.
 */
#include "run/graph_runner.h"

#include <memory>
#include <ostream>

#include "core/module_instance.h"
#include "render/gl_context.h"
#include "render/live_window.h"
#include "render/render_error.h"
#include "render/virtual_display.h"
#include "run/frame_loop.h"

namespace qel_host {

// Exactly one of window_ and offscreen_ is set afterwards; samples() and run_graph_file choose
// their branch by that.
draw_target::draw_target(const run_request& request) {
    if (request.window) {
        window_ = std::make_unique<live_window>(request.run.width, request.run.height, "qel-host", request.run.samples);
        return;
    }
    if (!has_display()) xvfb_ = std::make_unique<virtual_display>();  // offscreen drawing needs an X server
    offscreen_ = std::make_unique<offscreen_gl_context>(request.run.width, request.run.height,
                                                        offscreen_options{request.run.samples});
}

// Defined here, where the members' types are complete; the header only declares them, and
// unique_ptr cannot delete an incomplete type.
draw_target::~draw_target() = default;

int draw_target::samples() const { return window_ ? window_->samples() : offscreen_->samples(); }

int run_graph_file(graph_file file, graph_plan plan, texture_images images, const plugin_path& plugins,
                   const run_request& request, draw_target& target, between_frames* changes, std::ostream& out,
                   std::ostream& err) {
    try {
        live_run live{plugins, request, nullptr, {}};
        live.graph = live.start(std::move(file), std::move(plan), std::move(images), err);
        // start() has already reported the module that failed.
        if (!live.graph) return run_module_failed;
        const int status = target.window() ? run_in_window(live, request, *target.window(), changes, out, err)
                                           : run_into_files(live, request, *target.offscreen(), changes, out, err);
        // `changes` may have replaced the graph during the loop, so this releases the current one.
        // A module failing here turns run_ok into run_module_failed; another status is kept.
        return live.graph->release(status, err);
    } catch (const render_error& e) {
        err << "qel-host: " << e.what() << "\n";
    } catch (const host_error& e) {
        err << "qel-host: " << e.what() << "\n";
    }
    return run_failed;
}

}  // namespace qel_host
