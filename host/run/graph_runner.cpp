#include "run/graph_runner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <unordered_set>

#include "core/module_instance.h"
#include "core/parameter_values.h"
#include "core/text.h"
#include "render/frame_writer.h"
#include "render/gl_context.h"
#include "render/image.h"
#include "render/live_window.h"
#include "render/progress_bar.h"
#include "render/record_export.h"
#include "render/render_error.h"
#include "render/scene_renderer.h"
#include "render/virtual_display.h"
#include "run/interruption.h"
#include "run/module_names.h"
#include "run/output_manifest.h"
#include "run/frame_drawing.h"
#include "run/render_passes.h"
#include "run/run_statistics.h"

namespace qel_host {
namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Said once per run, on standard error: which particle outputs reach no
// renderer and are drawn as the host's own squares instead.
void report_host_squares(const drawing_plan& drawing, std::ostream& err) {
    if (drawing.particle_names.empty()) return;
    std::string names;
    for (const std::string& n : drawing.particle_names) names += (names.empty() ? "" : ", ") + in_quotes(n);
    err << "qel-host: no renderer draws " << names << "; the host draws "
        << (drawing.particle_names.size() == 1 ? "its" : "their")
        << " particles as plain squares (connect a renderers.particlesystems.sprites module to draw sprites)\n";
}

// One line for a module that threw: named as the file names it when the
// instance is known, with `when` (" at frame 3") after the operation.
void report_module_failure(std::ostream& err, const module_error& e, const std::string& name_in_file,
                           const std::string& when = "") {
    err << "qel-host: module ";
    if (name_in_file.empty()) err << escaped(e.module_name());
    else err << "\"" << name_in_file << "\" (" << escaped(e.module_name()) << ")";
    err << " failed in " << e.operation() << when << ": " << escaped(e.reason()) << "\n";
}

// Times each module's step of a frame and remembers which one is running,
// so that an error can name the instance as the file does.
class module_timer : public frame_observer {
public:
    module_timer(run_statistics* stats, std::vector<size_t> rows) : stats_(stats), rows_(std::move(rows)) {}
    void before_module(instance_id id) override {
        current_ = id;
        start_ = clock_type::now();
    }
    void after_module(instance_id id) override {
        const double s = seconds_since(start_);
        frame_seconds_ += s;
        if (stats_) stats_->record(rows_[id], s);
    }
    instance_id current() const { return current_; }
    double take_frame_seconds() {
        const double s = frame_seconds_;
        frame_seconds_ = 0.0;
        return s;
    }

private:
    run_statistics* stats_;
    std::vector<size_t> rows_;  // per instance
    instance_id current_ = 0;
    clock_type::time_point start_;
    double frame_seconds_ = 0.0;
};

// The instance that threw during a frame: the render output being drawn (in
// the frame or into a render texture), if any, else the module computing.
instance_id failed_instance(const frame_drawer& drawer, const render_passes& passes, const module_timer& timer) {
    return drawer.drawing().value_or(passes.drawing().value_or(timer.current()));
}

// 0042: four digits, more when the run has more frames, so names sort in order.
std::string frame_number(int frame, int frame_count) {
    size_t digits = 4;
    for (int n = frame_count - 1; n >= 10000; n /= 10) ++digits;
    std::string number = std::to_string(frame);
    if (number.size() < digits) number.insert(0, digits - number.size(), '0');
    return number;
}

std::string frame_file_name(int frame, int frame_count) { return "frame_" + frame_number(frame, frame_count) + ".png"; }

std::string export_file_name(const export_request& e, int frame, int frame_count) {
    return e.output.text() + ".frame_" + frame_number(frame, frame_count) + "." + e.format;
}

void write_export(const export_request& e, module_instance& m, int frame, int frame_count, const std::string& dir,
                  std::ostream& out) {
    qel_module_param_abs* p = m.output(e.output.parameter);
    const std::string path = dir + "/" + export_file_name(e, frame, frame_count);
    const std::string comment =
        "qel-host export of " + e.output.text() + " (" + m.name() + "), frame " + std::to_string(frame);
    if (e.what == export_request::kind::mesh) {
        const qel_mesh* handle = static_cast<qel_param_mesh*>(p)->value_address();
        const qel_mesh_content nothing;  // an output without a value exports as an empty mesh
        export_mesh(path, handle && handle->content ? *handle->content : nothing,
                    e.format == "ply" ? mesh_format::ply : mesh_format::obj, comment);
    } else {
        const qel_particlesystem* system = static_cast<qel_param_particlesystem*>(p)->value_address();
        export_particles(path, system ? *system : qel_particlesystem{0, nullptr},
                         e.format == "ply" ? particle_format::ply : particle_format::csv, comment, e.skip_parked);
    }
    out << "exported " << shown_text(path, 0) << "\n";
}

void write_exports(const run_request& request, const graph_file& file, built_graph& built, int frame,
                   const std::string& dir, std::ostream& out) {
    for (const export_request& e : request.exports) {
        const int wanted = e.frame < 0 ? request.run.frames - 1 : e.frame;
        if (wanted != frame) continue;
        module_instance& m = built.graph->instance(built.instance_of[index_of_module(file, e.output.instance)]);
        write_export(e, m, frame, request.run.frames, dir, out);
    }
}

// Thumbnails are made as the frames go by, so a long run at a large size
// keeps only small images for its sheet.
int thumbnail_width_for(int frame_width) { return std::min(256, std::max(32, frame_width / 4)); }

rgba_image thumbnail_of(const rgba_image& frame) {
    const int w = std::min(frame.width, thumbnail_width_for(frame.width));
    const int h = std::max(1, int(int64_t(w) * frame.height / frame.width));
    return downscale(frame, w, h);
}

void write_contact_sheet(const std::vector<std::pair<int, rgba_image>>& thumbnails, const std::string& dir,
                         std::ostream& out) {
    if (thumbnails.empty()) return;
    std::vector<const rgba_image*> frames;
    for (const auto& [index, image] : thumbnails) frames.push_back(&image);
    sheet_layout layout;
    layout.thumbnail_width = thumbnails.front().second.width;
    const std::string path = dir + "/contact_sheet.png";
    write_png(path, make_contact_sheet(frames, layout));
    std::string which;
    for (const auto& [index, image] : thumbnails) which += (which.empty() ? "" : ", ") + std::to_string(index);
    out << "contact sheet: " << shown_text(path, 0) << " (frames " << which << ")\n";
}

// What each module published in the last frame, one line per module:
//   disc (mesh;particles;mesh_disc): mesh = mesh: 84 vertices, 40 faces
void print_last_outputs(const graph_file& file, const graph_plan& plan, built_graph& built, std::ostream& out) {
    out << "outputs after the last frame:\n";
    for (size_t i : plan.order) {
        module_instance& m = built.graph->instance(built.instance_of[i]);
        out << "  " << file.modules[i].name << " (" << m.name() << "):";
        const qel_param_list& outputs = m.outputs();
        for (uint32_t k = 0; k < outputs.parameters.count; ++k)
            out << (k ? ", " : " ") << to_string(outputs.parameters.data[k]->name) << " = "
                << to_string(summarize_value(*outputs.parameters.data[k]));
        out << "\n";
    }
}

void print_stats(run_statistics& stats, size_t modules_row, size_t frame_row, std::ostream& out) {
    out << "\ntimes per frame, over " << stats.samples(frame_row) << " frames:\n";
    stats.print(out);
    constexpr double budget_ms = 1000.0 / 60.0;
    char line[200];
    std::snprintf(line, sizeof line,
                  "modules together: median %.3f ms, max %.3f ms = %.1f%% of a 60 fps frame (%.1f ms)\n",
                  stats.median_ms(modules_row), stats.max_ms(modules_row),
                  100.0 * stats.median_ms(modules_row) / budget_ms, budget_ms);
    out << line;
}

std::string frames_text(int n) { return std::to_string(n) + " frame" + (n == 1 ? "" : "s"); }

// Rows of the --stats table: modules in run order, render outputs, then the host's steps.
struct timing_rows {
    std::vector<size_t> compute;  // per instance
    std::vector<size_t> render;   // per entry of drawing_plan::renders
    size_t modules = 0, drawing = 0, frame = 0, output = 0;
};

timing_rows add_timing_rows(run_statistics& stats, const graph_file& file, const graph_plan& plan,
                            const built_graph& built, const drawing_plan& drawing) {
    timing_rows rows;
    rows.compute.resize(built.graph->size());
    for (size_t i : plan.order) rows.compute[built.instance_of[i]] = stats.add_row(file.modules[i].name, "compute");
    for (instance_id id : drawing.renders)
        rows.render.push_back(stats.add_row(file.modules[built.file_index_of[id]].name, "render"));
    rows.modules = stats.add_row("modules together", "compute+render");
    rows.drawing = stats.add_row("host drawing", "whole scene");
    rows.frame = stats.add_row("frame total", "modules+drawing");
    rows.output = stats.add_row("image output", "read-back+PNG");
    return rows;
}

// A run into PNG files: each frame computed, drawn, read back and written,
// thumbnails kept for the contact sheet, exports written on their frame.
class offscreen_run {
public:
    offscreen_run(const graph_file& file, const graph_plan& plan, built_graph& built, render_passes& passes,
                  const run_request& request, std::ostream& out, std::ostream& err)
        : file_(file), plan_(plan), built_(built), passes_(passes), request_(request), run_(request.run),
          dir_(request.output_directory), out_(out), err_(err), drawing_(plan_frame_drawing(file, plan, built)),
          rows_(add_timing_rows(stats_, file, plan, built, drawing_)),
          timer_(request.stats ? &stats_ : nullptr, rows_.compute),
          drawer_(drawing_, run_.blend, run_.background, *built.graph),
          sheet_frames_(evenly_spaced_frames(run_.frames, run_.contact_sheet_frames)),
          progress_("rendering", run_.frames) {
        if (!request.synchronous_output) writer_.emplace();
    }

    int run() {
        if (!make_output_folder()) return run_failed;
        const interruption_watch ctrl_c;
        report_host_squares(drawing_, err_);
        for (int frame = 0; frame < run_.frames; ++frame) {
            if (interruption_watch::requested()) return stop_for_interruption(frame);
            try {
                compute_and_draw();
            } catch (const module_error& e) {
                return stop_for(e, frame);
            }
            write_frame(frame);
            progress_.update(frame + 1);
        }
        progress_.finish();
        if (writer_) writer_->finish();  // throws render_error for a frame that could not be written
        write_contact_sheet(kept_, dir_, out_);
        if (!request_.quiet) print_summary();
        if (request_.stats) print_stats(stats_, rows_.modules, rows_.frame, out_);
        return run_ok;
    }

private:
    run_statistics* timed() { return request_.stats ? &stats_ : nullptr; }

    const std::string& export_dir() const {
        return request_.export_directory.empty() ? dir_ : request_.export_directory;
    }

    bool make_output_folder() {
        for (const std::string& dir : {dir_, export_dir()}) {
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
            if (ec) {
                err_ << "qel-host: cannot create the output folder " << shown_text(dir, 0) << ": " << ec.message() << "\n";
                return false;
            }
        }
        report_foreign_frames(take_over_output_folder(dir_, files_to_write()));
        return true;
    }

    // What this run writes into its output folder, for the folder's manifest.
    std::vector<std::string> files_to_write() const {
        std::vector<std::string> names;
        for (int frame = 0; frame < run_.frames; ++frame) names.push_back(frame_file_name(frame, run_.frames));
        if (!sheet_frames_.empty()) names.push_back("contact_sheet.png");
        if (export_dir() == dir_)
            for (const export_request& e : request_.exports)
                names.push_back(export_file_name(e, e.frame < 0 ? run_.frames - 1 : e.frame, run_.frames));
        return names;
    }

    // Frames that an earlier run of the tool did not list stay, with a word.
    void report_foreign_frames(const std::vector<std::string>& foreign) {
        if (foreign.empty()) return;
        err_ << "qel-host: note: " << foreign.size() << " older frame file" << (foreign.size() == 1 ? "" : "s")
             << " in " << shown_text(dir_, 0) << " (" << foreign.front() << (foreign.size() > 1 ? " .. " + foreign.back() : "")
             << ") not written by an earlier run of qel-host: left as they are\n";
    }

    // The frame's computes, then its drawing (render textures first, their
    // time counted as the host's drawing); timed when --stats asks.
    void compute_and_draw() {
        const auto frame_start = clock_type::now();
        built_.graph->run_frame(run_.frame_delta, &timer_);
        const double module_seconds = timer_.take_frame_seconds();
        const auto draw_start = clock_type::now();
        passes_.capture_all();
        const double render_seconds = drawer_.draw(run_.camera, run_.width, run_.height, timed(), rows_.render);
        if (!request_.stats) return;
        scene_renderer::finish_drawing();
        stats_.record(rows_.modules, module_seconds + render_seconds);
        stats_.record(rows_.drawing, seconds_since(draw_start));
        stats_.record(rows_.frame, seconds_since(frame_start));
    }

    // Read back, handed to the writer (or written at once on the older
    // path); the exports and the thumbnail are taken meanwhile.
    void write_frame(int frame) {
        const auto output_start = clock_type::now();
        read_framebuffer(run_.width, run_.height, frame_image_);
        for (int chosen : sheet_frames_)
            if (chosen == frame) kept_.emplace_back(frame, thumbnail_of(frame_image_));
        const std::string path = dir_ + "/" + frame_file_name(frame, run_.frames);
        if (writer_) writer_->submit(path, frame_image_);
        else write_png(path, frame_image_, default_png_compression);
        ++written_;
        if (request_.stats) stats_.record(rows_.output, seconds_since(output_start));
        write_exports(request_, file_, built_, frame, export_dir(), out_);
    }

    // A module threw: say which and where, keep the frames made so far.
    int stop_for(const module_error& e, int frame) {
        progress_.finish();
        const size_t index = built_.file_index_of[failed_instance(drawer_, passes_, timer_)];
        report_module_failure(err_, e, file_.modules[index].name, " at frame " + std::to_string(frame));
        keep_what_was_drawn("run stopped");
        return run_module_failed;
    }

    int stop_for_interruption(int frame) {
        progress_.finish();
        err_ << "qel-host: interrupted before frame " << frame << "\n";
        keep_what_was_drawn("run interrupted");
        return run_interrupted;
    }

    // Every frame drawn reaches the disk, then the sheet of those.
    void keep_what_was_drawn(const char* how) {
        try {
            if (writer_) writer_->finish();
        } catch (const render_error& write_error) {
            err_ << "qel-host: " << write_error.what() << "\n";
        }
        err_ << "qel-host: " << how << "; " << frames_text(written_) << " kept in " << shown_text(dir_, 0) << "\n";
        try {
            write_contact_sheet(kept_, dir_, out_);
        } catch (const render_error& sheet_error) {
            err_ << "qel-host: " << sheet_error.what() << "\n";
        }
    }

    void print_summary() {
        out_ << "wrote " << frames_text(written_) << " of " << run_.width << "x" << run_.height << " to " << shown_text(dir_, 0)
             << "/ (" << frame_file_name(0, run_.frames) << " .. " << frame_file_name(run_.frames - 1, run_.frames)
             << ")\n";
        print_last_outputs(file_, plan_, built_, out_);
    }

    const graph_file& file_;
    const graph_plan& plan_;
    built_graph& built_;
    render_passes& passes_;
    const run_request& request_;
    const run_settings& run_;
    const std::string& dir_;
    std::ostream& out_;
    std::ostream& err_;
    const drawing_plan drawing_;
    run_statistics stats_;
    const timing_rows rows_;
    module_timer timer_;
    frame_drawer drawer_;
    const std::vector<int> sheet_frames_;
    std::vector<std::pair<int, rgba_image>> kept_;
    rgba_image frame_image_;
    progress_bar progress_;
    std::optional<frame_writer> writer_;  // last member: its threads finish first
    int written_ = 0;  // frames handed over (or written, on the older path)
};

// Sleeps until `due`, then returns when the frame after it is due: frames
// come at the run's rate (--rate), not as fast as a core can spin. A frame
// that comes late starts the count afresh instead of hurrying to catch up.
double wait_for_frame_time(const live_window& window, double due, float frame_delta) {
    const double now = window.seconds();
    if (due > now) std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
    const double step = frame_delta > 0.0f ? double(frame_delta) : 0.0;
    return std::max(due, now) + step;
}

int run_in_window(const graph_file& file, const graph_plan& plan, built_graph& built, render_passes& passes,
                  const run_request& request, live_window& window, std::ostream& out, std::ostream& err) {
    graph& g = *built.graph;
    const drawing_plan drawing = plan_frame_drawing(file, plan, built);
    report_host_squares(drawing, err);
    module_timer timer(nullptr, std::vector<size_t>(g.size(), 0));
    frame_drawer drawer(drawing, request.run.blend, request.run.background, g);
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
        try {
            g.run_frame(dt, &timer);
            passes.capture_all();
            drawer.draw(camera, window.framebuffer_width(), window.framebuffer_height());
        } catch (const module_error& e) {
            const size_t index = built.file_index_of[failed_instance(drawer, passes, timer)];
            report_module_failure(err, e, file.modules[index].name, " after " + std::to_string(frames) + " frames");
            return run_module_failed;
        }
        window.present();
        ++frames;
    }
    out << "window closed after " << frames << " frames\n";
    return run_ok;
}

// The frames the run computes before its first one; false (said on `err`)
// when a module threw.
bool pre_roll(built_graph& built, const run_settings& run, std::ostream& err) {
    for (int frame = 0; frame < run.pre_roll_frames; ++frame) {
        try {
            built.graph->run_frame(run.frame_delta);
        } catch (const module_error& e) {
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

std::vector<std::string> check_run_options(const run_request& request) {
    std::vector<std::string> problems;
    if (request.window && !request.exports.empty())
        problems.push_back("--window shows frames without writing them: exports need a run without --window");
    if (request.window && request.stats)
        problems.push_back("--stats times a run that writes frames: leave out --window to measure");
    for (const export_request& e : request.exports) {
        const bool mesh = e.what == export_request::kind::mesh;
        const std::string where = (mesh ? "--export-mesh " : "--export-particles ") + e.output.text();
        const bool format_fits = mesh ? (e.format == "obj" || e.format == "ply") : (e.format == "csv" || e.format == "ply");
        if (!format_fits)
            problems.push_back(where + ": format " + in_quotes(e.format) + " does not fit; use " +
                               (mesh ? "obj or ply" : "csv or ply"));
        if (e.frame >= request.run.frames)
            problems.push_back(where + ": frame " + std::to_string(e.frame) + " is past the last frame (" +
                               std::to_string(request.run.frames - 1) + ")");
    }
    return problems;
}

std::vector<std::string> check_exports(const graph_file& file, const graph_plan& plan, const run_request& request) {
    std::vector<std::string> problems;
    for (const export_request& e : request.exports) {
        const bool mesh = e.what == export_request::kind::mesh;
        const std::string where = (mesh ? "--export-mesh " : "--export-particles ") + e.output.text();
        const size_t index = index_of_module(file, e.output.instance);
        if (index == file.modules.size()) {
            problems.push_back(where + ": no module named " + in_quotes(e.output.instance));
            continue;
        }
        const parameter_entry* p = find_parameter_entry(*plan.modules[index], direction::output, e.output.parameter);
        if (!p)
            problems.push_back(where + ": " + in_quotes(e.output.instance) + " has no output named " +
                               in_quotes(e.output.parameter));
        else if (p->type_code != (mesh ? qel_type_mesh : qel_type_particlesystem))
            problems.push_back(where + ": " + in_quotes(e.output.text()) + " is a " + p->type + " output, not a " +
                               (mesh ? "mesh" : "particlesystem"));
    }
    return problems;
}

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
                               : offscreen_run(file, plan, built, passes, request, out, err).run();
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
