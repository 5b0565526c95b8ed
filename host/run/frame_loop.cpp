#include "run/frame_loop.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <thread>

#include "render/image.h"
#include "render/live_window.h"
#include "render/progress_bar.h"
#include "render/scene_renderer.h"
#include "run/graph_runner.h"
#include "run/interruption.h"
#include "run/run_outputs.h"
#include "run/run_report.h"

namespace qel_host {

void frame_step::before_module(instance_id id) {
    current_ = id;
    module_start_ = run_clock::now();
}

void frame_step::after_module(instance_id id) {
    const double s = seconds_since(module_start_);
    module_seconds_ += s;
    if (timed_) stats_.record(rows_.compute[id], s);
}

frame_step::frame_step(const graph_file& file, const graph_plan& plan, built_graph& built, render_passes& passes,
                       const run_settings& run, bool timed)
    : file_(file), built_(built), passes_(passes), timed_(timed), drawing_(plan_frame_drawing(file, plan, built)),
      rows_(add_timing_rows(stats_, file, plan, built, drawing_)),
      drawer_(drawing_, run.blend, run.background, *built.graph) {}

bool frame_step::run(float frame_delta, const orbit_camera& camera, int width, int height) {
    try {
        compute_and_draw(frame_delta, camera, width, height);
        return true;
    } catch (const module_error& e) {
        // The render output being drawn (in the frame or into a render
        // texture), if any, else the module computing.
        const instance_id failed = drawer_.drawing().value_or(passes_.drawing().value_or(current_));
        failed_module_ = built_.file_index_of[failed];
        failure_ = e;
        return false;
    }
}

void frame_step::report_failure(std::ostream& err, const std::string& when) const {
    if (failure_) report_module_failure(err, *failure_, file_.modules[failed_module_].name, when);
}

// The render textures' time counts as the host's drawing.
void frame_step::compute_and_draw(float frame_delta, const orbit_camera& camera, int width, int height) {
    const auto frame_start = run_clock::now();
    module_seconds_ = 0.0;
    built_.graph->run_frame(frame_delta, this);
    const double module_seconds = module_seconds_;
    const auto draw_start = run_clock::now();
    passes_.capture_all();
    const double render_seconds = drawer_.draw(camera, width, height, timed_ ? &stats_ : nullptr, rows_.render);
    if (!timed_) return;
    scene_renderer::finish_drawing();
    stats_.record(rows_.modules, module_seconds + render_seconds);
    stats_.record(rows_.drawing, seconds_since(draw_start));
    stats_.record(rows_.frame, seconds_since(frame_start));
}

namespace {

// Sleeps until `due`, then returns when the frame after it is due: frames
// come at the run's rate (--rate), not as fast as a core can spin. A frame
// that comes late starts the count afresh instead of hurrying to catch up.
double wait_for_frame_time(const live_window& window, double due, float frame_delta) {
    const double now = window.seconds();
    if (due > now) std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
    const double step = frame_delta > 0.0f ? double(frame_delta) : 0.0;
    return std::max(due, now) + step;
}

}  // namespace

int run_into_files(const graph_file& file, const graph_plan& plan, built_graph& built, render_passes& passes,
                   const run_request& request, std::ostream& out, std::ostream& err) {
    const run_settings& run = request.run;
    frame_step step(file, plan, built, passes, run, request.stats);
    std::ostream discarded(nullptr);  // --quiet: what the run says of itself goes nowhere
    std::ostream& said = request.quiet ? discarded : out;
    progress_bar progress("rendering", run.frames, request.quiet ? nullptr : stderr);
    run_outputs outputs(file, built, request, said, err);  // after the rest: its writer's threads finish first
    if (!outputs.open()) return run_invalid;  // a folder the options name that cannot be made, as other bad options
    const interruption_watch signals;  // Ctrl-C, SIGTERM, SIGHUP
    if (!request.quiet) report_host_squares(step.drawing(), err);
    rgba_image image;
    for (int frame = 0; frame < run.frames; ++frame) {
        if (interruption_watch::requested()) {
            progress.finish();
            const std::string how = std::string("run interrupted by ") + interruption_watch::what();
            outputs.keep_what_was_drawn((how + " before frame " + std::to_string(frame)).c_str());
            return interruption_watch::status();
        }
        if (!step.run(run.frame_delta, run.camera, run.width, run.height)) {
            progress.finish();
            step.report_failure(err, " at frame " + std::to_string(frame));
            outputs.keep_what_was_drawn("run stopped");
            return run_module_failed;
        }
        const auto output_start = run_clock::now();  // "image output": the read-back and the hand-over
        read_framebuffer(run.width, run.height, image);
        const bool handed_over = outputs.add_frame(frame, image);
        if (request.stats) step.statistics().record(step.rows().output, seconds_since(output_start));
        if (!handed_over || !outputs.write_exports(frame)) {
            progress.finish();
            return outputs.report_write_failure();
        }
        progress.update(frame + 1);
    }
    progress.finish();
    if (!outputs.finish()) return outputs.report_write_failure();
    if (!request.quiet) {
        outputs.print_written();
        print_last_outputs(file, plan, built, out);
    }
    if (request.stats) print_stats(step.statistics(), step.rows(), out);
    return run_ok;
}

int run_in_window(const graph_file& file, const graph_plan& plan, built_graph& built, render_passes& passes,
                  const run_request& request, live_window& window, std::ostream& out, std::ostream& err) {
    frame_step step(file, plan, built, passes, request.run, false);
    if (!request.quiet) report_host_squares(step.drawing(), err);
    orbit_camera camera = request.run.camera;
    constexpr double longest_step = 0.25;  // seconds; a stall (a dragged window) is not replayed in one step
    double last = window.seconds();
    double next_frame = last;
    long frames = 0;
    while (window.is_open() && (request.window_frames < 0 || frames < request.window_frames)) {
        next_frame = wait_for_frame_time(window, next_frame, request.run.frame_delta);
        window.poll(camera);
        const double now = window.seconds();
        const float dt = float(std::min(longest_step, now - last));
        last = now;
        if (!step.run(dt, camera, window.framebuffer_width(), window.framebuffer_height())) {
            step.report_failure(err, " after " + std::to_string(frames) + " frames");
            return run_module_failed;
        }
        window.present();
        ++frames;
    }
    if (!request.quiet) out << "window closed after " << frames << " frames\n";
    return run_ok;
}

}  // namespace qel_host
