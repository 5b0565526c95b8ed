/*
 * Runs one frame of a graph: the modules compute, the render textures are captured, and the
 * picture is drawn. The step passes itself to the graph as observer, so the calls around each
 * module both time it and remember which one is running. When a module throws, run() turns that
 * memory into an index in the file's modules, which report_failure() uses later to name it.
 */
#include "run/frame_step.h"

#include "render/scene_renderer.h"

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

// Members are initialised in the order the class declares them, and that order matters: the rows
// are made from the statistics and the drawing, and the drawer keeps a reference to the drawing.
frame_step::frame_step(const graph_file& file, const graph_plan& plan, built_graph& built, render_passes& passes,
                       const run_settings& run, bool timed)
    : file_(file), built_(built), passes_(passes), timed_(timed), drawing_(plan_frame_drawing(file, plan, built)),
      rows_(add_timing_rows(stats_, file, plan, built, drawing_)), drawer_(drawing_, run.blend, run.background, *built.graph) {}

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
    // after_module() adds to this sum, so it starts from zero in each frame.
    module_seconds_ = 0.0;
    built_.graph->run_frame(frame_delta, this);
    const double module_seconds = module_seconds_;
    const auto draw_start = run_clock::now();
    passes_.capture_all();
    const double render_seconds = drawer_.draw(camera, width, height, timed_ ? &stats_ : nullptr, rows_.render);
    if (!timed_) return;
    // GL calls may return before their work is done; without this wait the drawing and frame rows
    // would miss part of it.
    scene_renderer::finish_drawing();
    stats_.record(rows_.modules, module_seconds + render_seconds);
    stats_.record(rows_.drawing, seconds_since(draw_start));
    stats_.record(rows_.frame, seconds_since(frame_start));
}

}  // namespace qel_host
