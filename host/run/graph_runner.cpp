#include "run/graph_runner.h"

#include <cstdlib>
#include <memory>
#include <ostream>

#include "core/module_instance.h"
#include "render/gl_context.h"
#include "render/live_window.h"
#include "render/progress_bar.h"
#include "render/render_error.h"
#include "render/virtual_display.h"
#include "run/frame_loop.h"
#include "run/render_passes.h"
#include "run/run_report.h"

namespace qel_host {
namespace {

// The frames the run computes before its first one, with a progress line on
// a terminal (a long pre-roll is not silence); false (said on `err`) when a
// module threw.
bool pre_roll(built_graph& built, const run_settings& run, std::ostream& err) {
    progress_bar progress("pre-roll", run.pre_roll_frames);
    for (int frame = 0; frame < run.pre_roll_frames; ++frame) {
        try {
            built.graph->run_frame(run.frame_delta);
            progress.update(frame + 1);
        } catch (const module_error& e) {
            progress.finish();
            report_module_failure(err, e, "", " in pre-roll frame " + std::to_string(frame));
            return false;
        }
    }
    return true;
}

// Releases every module; a module that throws on the way is reported and
// turns a clean status into run_module_failed.
int release_modules(built_graph& built, int status, std::ostream& err) {
    try {
        built.graph->release_all();
    } catch (const module_error& e) {
        report_module_failure(err, e, "");
        if (status == run_ok) return run_module_failed;
    }
    return status;
}

}  // namespace

draw_target::draw_target(const run_request& request) {
    if (request.window) {
        window_ = std::make_unique<live_window>(request.run.width, request.run.height, "qel-host");
        return;
    }
    if (!has_display()) xvfb_ = std::make_unique<virtual_display>();  // offscreen drawing needs an X server
    offscreen_ = std::make_unique<offscreen_gl_context>(request.run.width, request.run.height);
}

draw_target::~draw_target() = default;

int run_graph_file(const graph_file& file, const graph_plan& plan, const texture_images& images,
                   const plugin_path& plugins, const run_request& request, draw_target& target,
                   std::ostream& out, std::ostream& err) {
    try {
        std::srand(request.run.seed);  // before any module is created: its draws start from here
        const graph_textures textures(images);  // made before the modules, unloaded after them
        render_passes passes(file);             // the same: released after the modules
        built_graph built;
        try {
            built = build_graph(file, plan, plugins);
            give_texture_inputs(file, built, textures);
            passes.connect(file, plan, built, request.run.blend);
        } catch (const module_error& e) {
            report_module_failure(err, e, "");
            return run_module_failed;
        }
        if (!pre_roll(built, request.run, err)) return release_modules(built, run_module_failed, err);
        const int status = target.window()
                               ? run_in_window(file, plan, built, passes, request, *target.window(), out, err)
                               : run_into_files(file, plan, built, passes, request, out, err);
        return release_modules(built, status, err);
    } catch (const render_error& e) {
        err << "qel-host: " << e.what() << "\n";
        return run_failed;
    } catch (const host_error& e) {
        err << "qel-host: " << e.what() << "\n";
        return run_failed;
    }
}

}  // namespace qel_host
