#include "run/frame_loop.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iterator>
#include <filesystem>
#include <ostream>
#include <thread>
#include <utility>

#include "core/text.h"
#include "render/gl_context.h"
#include "render/image.h"
#include "render/live_window.h"
#include "render/progress_bar.h"
#include "render/scene_renderer.h"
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

bool frame_step::run(float frame_delta, const orbit_camera& camera, int width, int height, bool compute) {
    try {
        const auto frame_start = run_clock::now();
        module_seconds_ = 0.0;
        if (compute) built_.graph->run_frame(frame_delta, this);
        const auto draw_start = run_clock::now();
        passes_.capture_all();  // the render textures' time counts as the host's drawing
        const double render_seconds = drawer_.draw(camera, width, height, timed_ ? &stats_ : nullptr, rows_.render);
        if (timed_) {
            scene_renderer::finish_drawing();
            stats_.record(rows_.modules, module_seconds_ + render_seconds);
            stats_.record(rows_.drawing, seconds_since(draw_start));
            stats_.record(rows_.frame, seconds_since(frame_start));
        }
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

namespace {

// Ctrl-C, SIGTERM and SIGHUP during a run that writes frames: the first of
// them asks the run to stop after the frame it is on, so that every frame
// handed to the writer is still written and the contact sheet made, and the
// run ends with 128 + the signal's number, as a shell reports a process the
// signal ended; a second one of the same signal ends the process at once,
// as the signal normally does.
struct watched_signal {
    int number;
    const char* said;
    run_status status;
};
constexpr watched_signal watched[] = {
    {SIGINT, "Ctrl-C", run_interrupted},
    {SIGTERM, "SIGTERM", run_terminated},
    {SIGHUP, "SIGHUP", run_hung_up},
};

volatile std::sig_atomic_t first_signal = -1;  // index in `watched`, -1 for none yet

void note_interruption(int number) {
    for (size_t i = 0; i < std::size(watched); ++i)
        if (watched[i].number == number && first_signal < 0) first_signal = int(i);
}

// Catches the watched signals while it lives, then gives them back.
class interruption_watch {
public:
    interruption_watch() {
        first_signal = -1;
        struct sigaction action = {};
        action.sa_handler = note_interruption;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;  // the second of a signal is the system's own
        for (size_t i = 0; i < std::size(watched); ++i) sigaction(watched[i].number, &action, &previous_[i]);
    }
    ~interruption_watch() {
        for (size_t i = 0; i < std::size(watched); ++i) sigaction(watched[i].number, &previous_[i], nullptr);
    }
    interruption_watch(const interruption_watch&) = delete;
    interruption_watch& operator=(const interruption_watch&) = delete;

private:
    struct sigaction previous_[std::size(watched)];
};

// Sleeps until `due` (seconds on the caller's clock, now `now`), then
// returns when the frame after it is due: frames come at the run's rate
// (--rate), not as fast as a core can spin. A frame that comes late starts
// the count afresh instead of hurrying to catch up.
double wait_for_frame_time(double now, double due, float frame_delta) {
    if (due > now) std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
    return std::max(due, now) + std::max(0.0, double(frame_delta));
}

// The step of the graph running, made again whenever the graph or its file
// changes; the host's squares are said once per graph.
void make_step(std::optional<frame_step>& step, live_run& live, std::ostream& err, bool new_graph = true) {
    live_graph& g = *live.graph;
    step.emplace(g.file, g.plan, g.built, *g.passes, live.request.run, live.request.stats);
    if (new_graph && !live.request.quiet) report_host_squares(step->drawing(), err);
}

// The hook between two frames: what came from outside, then a reset asked
// for (the graph built again from its file, as it started; the old one runs
// on when the new one cannot start). False while paused, when no frame is due.
bool between_two_frames(live_run& live, between_frames* changes, std::optional<frame_step>& step, std::ostream& err) {
    const live_graph* before = live.graph.get();
    bool changed = changes && changes->apply(live, err);
    if (std::exchange(live.control.reset, false)) {
        if (live.replace(live.graph->file, live.graph->plan, live.graph->images, err)) {
            err << "qel-host: graph reset to its first frame\n";
            changed = true;
        } else {
            err << "qel-host: the graph could not start again; it runs on as it was\n";
        }
    }
    if (changed) make_step(step, live, err, live.graph.get() != before);
    return !live.control.paused || std::exchange(live.control.step_once, false);
}

// The frame just drawn, about to be shown, into <output>/window_frame_NNNN.png
// (NNNN: the frames computed so far).
void save_drawn_frame(const run_request& request, long frame, live_window& window, std::ostream& err) {
    const std::filesystem::path file =
        std::filesystem::path(request.output_directory) / ("window_" + frame_file_name(int(frame), 10000));
    try {
        rgba_image image;
        window.read_frame(image);
        std::filesystem::create_directories(file.parent_path());
        write_png(file.string(), image);
        err << "qel-host: saved the frame shown as " << shown_path(file.string()) << "\n";
    } catch (const std::exception& e) {  // render_error, filesystem_error
        err << "qel-host: cannot save the frame shown: " << e.what() << "\n";
    }
}

}  // namespace

int run_into_files(live_run& live, const run_request& request, offscreen_gl_context& gl, between_frames* changes,
                   std::ostream& out, std::ostream& err) {
    const run_settings& run = request.run;
    std::optional<frame_step> step;
    make_step(step, live, err);
    std::ostream discarded(nullptr);  // --quiet: what the run says of itself goes nowhere
    std::ostream& said = request.quiet ? discarded : out;
    progress_bar progress("rendering", run.frames, request.quiet ? nullptr : stderr);
    // The outputs' writer threads finish first. They look at the graph for
    // exports only, which a run that may replace its graph (--watch) has none of.
    run_outputs outputs(live.graph->file, live.graph->built, request, said, err);
    if (!outputs.open()) return run_invalid;  // a folder the options name that cannot be made, as other bad options
    const interruption_watch signals;  // Ctrl-C, SIGTERM, SIGHUP
    rgba_image image;
    double next_frame = seconds_since(run_clock::time_point());  // paced only with changes from outside
    for (int frame = 0; frame < run.frames;) {
        if (first_signal >= 0) {
            progress.finish();
            const watched_signal& s = watched[first_signal];
            outputs.keep_what_was_drawn(
                (std::string("run interrupted by ") + s.said + " before frame " + std::to_string(frame)).c_str());
            return s.status;
        }
        if (changes) {
            next_frame = wait_for_frame_time(seconds_since(run_clock::time_point()), next_frame, run.frame_delta);
            if (!between_two_frames(live, changes, step, err)) continue;
        }
        if (!step->run(run.frame_delta, run.camera, run.width, run.height)) {
            progress.finish();
            step->report_failure(err, " at frame " + std::to_string(frame));
            outputs.keep_what_was_drawn("run stopped");
            return run_module_failed;
        }
        const auto output_start = run_clock::now();  // "image output": the read-back and the hand-over
        gl.read_frame(image);
        const bool handed_over = outputs.add_frame(frame, image);
        if (request.stats) step->statistics().record(step->rows().output, seconds_since(output_start));
        if (!handed_over || !outputs.write_exports(frame)) {
            progress.finish();
            return outputs.report_write_failure();
        }
        live.control.frame = ++frame;
        progress.update(frame);
    }
    progress.finish();
    if (!outputs.finish()) return outputs.report_write_failure();
    if (!request.quiet) {
        outputs.print_written();
        print_last_outputs(live.graph->file, live.graph->plan, live.graph->built, out);
    }
    if (request.stats) print_stats(step->statistics(), step->rows(), out);
    return run_ok;
}

int run_in_window(live_run& live, const run_request& request, live_window& window, between_frames* changes,
                  std::ostream& out, std::ostream& err) {
    std::optional<frame_step> step;
    make_step(step, live, err);
    if (!request.quiet)
        err << "qel-host: window keys: " << window_keys_text()
            << "; left drag orbits, right drag or the wheel zooms\n";
    orbit_camera camera = request.run.camera;
    constexpr double longest_step = 0.25;  // seconds; a stall (a dragged window) is not replayed in one step
    double last = window.seconds();
    double next_frame = last;
    long frames = 0;
    while (window.is_open() && (request.window_frames < 0 || frames < request.window_frames)) {
        next_frame = wait_for_frame_time(window.seconds(), next_frame, request.run.frame_delta);
        window.poll(camera);
        live_control& control = live.control;  // the window's keys, as the run's controls
        for (window_key_action key : window.take_key_actions()) {
            switch (key) {
            case window_key_action::pause_or_resume: control.paused = !control.paused; break;
            case window_key_action::step: control.step_once = control.paused; break;
            case window_key_action::save_frame: control.save_frame = true; break;
            case window_key_action::reset: control.reset = true; break;
            }
        }
        const double now = window.seconds();
        const float dt = float(std::min(longest_step, now - last));
        last = now;
        const bool compute = between_two_frames(live, changes, step, err);
        if (!step->run(dt, camera, window.framebuffer_width(), window.framebuffer_height(), compute)) {
            step->report_failure(err, " after " + std::to_string(frames) + " frames");
            return run_module_failed;
        }
        if (std::exchange(live.control.save_frame, false)) save_drawn_frame(request, live.control.frame, window, err);
        window.present();
        if (compute) live.control.frame = ++frames;
    }
    if (!request.quiet) out << "window closed after " << frames << " frames\n";
    return run_ok;
}

}  // namespace qel_host
