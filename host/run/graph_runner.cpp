#include "run/graph_runner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

#include "core/module_instance.h"
#include "core/parameter_values.h"
#include "core/text.h"
#include "render/gl_context.h"
#include "render/image.h"
#include "render/live_window.h"
#include "render/progress_bar.h"
#include "render/record_export.h"
#include "render/render_error.h"
#include "render/scene_renderer.h"
#include "run/run_statistics.h"

namespace qel_host {
namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// What the host draws each frame, found once from the graph.
struct drawing_plan {
    struct mesh_item {
        qel_param_mesh* output;
        mesh_style style;
    };
    struct render_item {
        instance_id id;
        size_t file_index;
    };
    std::vector<mesh_item> meshes;
    std::vector<qel_param_particlesystem*> particles;  // outputs no module consumes
    std::vector<render_item> renders;
};

drawing_plan plan_drawing(const graph_file& file, const graph_plan& plan, built_graph& built) {
    drawing_plan drawing;
    graph& g = *built.graph;
    for (size_t i : plan.order) {
        const file_module& in_file = file.modules[i];
        if (!in_file.draw) continue;
        const instance_id id = built.instance_of[i];
        module_instance& m = g.instance(id);
        if (m.texts().component_kind == "render") drawing.renders.push_back({id, i});
        const qel_param_list& outputs = m.outputs();
        for (uint32_t k = 0; k < outputs.parameters.count; ++k) {
            qel_module_param_abs* p = outputs.parameters.data[k];
            if (p->type_code == qel_type_mesh) {
                mesh_style style;
                if (in_file.color) style.base_color = *in_file.color;
                if (in_file.point_size) style.point_size = *in_file.point_size;
                drawing.meshes.push_back({static_cast<qel_param_mesh*>(p), style});
            } else if (p->type_code == qel_type_particlesystem) {
                bool consumed = false;
                for (const connection& c : g.connections()) consumed = consumed || c.from == p;
                if (!consumed) drawing.particles.push_back(static_cast<qel_param_particlesystem*>(p));
            }
        }
    }
    return drawing;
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

class frame_drawer {
public:
    frame_drawer(const drawing_plan& plan, const run_settings& run, graph& g) : plan_(plan), run_(run), g_(g) {}

    // Draws one frame at width x height. When `stats` is given, the render
    // outputs are timed one by one (each finished before the next starts);
    // the result is their total in seconds.
    double draw(const orbit_camera& camera, int width, int height, run_statistics* stats,
              const std::vector<size_t>& render_rows, std::optional<instance_id>& rendering) {
        scene_.begin_frame(camera, width, height, run_.background);
        double render_seconds = 0.0;
        try {
            // Opaque meshes first, then translucent ones, then particles and
            // render outputs, none of which write depth.
            for (int pass = 0; pass < 2; ++pass)
                for (const auto& item : plan_.meshes) {
                    const qel_mesh* handle = item.output->value_address();
                    if (!handle || !handle->content) continue;
                    if (mesh_is_translucent(*handle->content) != (pass == 1)) continue;
                    scene_.draw_mesh(*handle->content, item.style);
                }
            for (qel_param_particlesystem* p : plan_.particles)
                if (const qel_particlesystem* system = p->value_address()) scene_.draw_particles(*system, run_.blend);
            for (size_t k = 0; k < plan_.renders.size(); ++k) {
                const instance_id id = plan_.renders[k].id;
                rendering = id;
                const auto start = clock_type::now();
                scene_.draw_render_output(run_.blend, [&] { g_.render(id); });
                if (stats) {
                    scene_renderer::finish_drawing();
                    const double s = seconds_since(start);
                    stats->record(render_rows[k], s);
                    render_seconds += s;
                }
            }
            rendering.reset();
        } catch (...) {
            scene_.end_frame();
            throw;
        }
        scene_.end_frame();
        return render_seconds;
    }

private:
    const drawing_plan& plan_;
    const run_settings& run_;
    graph& g_;
    scene_renderer scene_;
};

// 0042: four digits, more when the run has more frames, so names sort in order.
std::string frame_number(int frame, int frame_count) {
    size_t digits = 4;
    for (int n = frame_count - 1; n >= 10000; n /= 10) ++digits;
    std::string number = std::to_string(frame);
    if (number.size() < digits) number.insert(0, digits - number.size(), '0');
    return number;
}

std::string frame_file_name(int frame, int frame_count) { return "frame_" + frame_number(frame, frame_count) + ".png"; }

void write_exports(const run_request& request, const graph_file& file, built_graph& built, int frame,
                   const std::string& dir, std::ostream& out) {
    for (const export_request& e : request.exports) {
        const int wanted = e.frame < 0 ? request.run.frames - 1 : e.frame;
        if (wanted != frame) continue;
        size_t index = 0;
        while (file.modules[index].name != e.output.instance) ++index;
        module_instance& m = built.graph->instance(built.instance_of[index]);
        qel_module_param_abs* p = m.output(e.output.parameter);
        const std::string path =
            dir + "/" + e.output.text() + ".frame_" + frame_number(frame, request.run.frames) + "." + e.format;
        const std::string comment = "qel-host export of " + e.output.text() + " (" + m.name() + "), frame " +
                                    std::to_string(frame);
        if (e.what == export_request::kind::mesh) {
            const qel_mesh* handle = static_cast<qel_param_mesh*>(p)->value_address();
            const qel_mesh_content nothing;  // an output without a value exports as an empty mesh
            export_mesh(path, handle && handle->content ? *handle->content : nothing,
                        e.format == "ply" ? mesh_format::ply : mesh_format::obj, comment);
        } else {
            const qel_particlesystem* system = static_cast<qel_param_particlesystem*>(p)->value_address();
            export_particles(path, system ? *system : qel_particlesystem{0, nullptr},
                             e.format == "ply" ? particle_format::ply : particle_format::csv, comment);
        }
        out << "exported " << path << "\n";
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
    out << "contact sheet: " << path << " (frames " << which << ")\n";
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

int run_offscreen(const graph_file& file, const graph_plan& plan, built_graph& built, const run_request& request,
                  std::ostream& out, std::ostream& err) {
    const run_settings& run = request.run;
    graph& g = *built.graph;
    const drawing_plan drawing = plan_drawing(file, plan, built);
    const std::string& dir = request.output_directory;

    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        err << "qel-host: cannot create the output folder " << dir << ": " << ec.message() << "\n";
        return run_failed;
    }

    // Rows of the timing table: modules in run order, render outputs, then the host's steps.
    run_statistics stats;
    std::vector<size_t> module_rows(g.size());
    std::map<instance_id, size_t> file_index_of;
    for (size_t i = 0; i < file.modules.size(); ++i) file_index_of[built.instance_of[i]] = i;
    for (size_t i : plan.order)
        module_rows[built.instance_of[i]] = stats.add_row(file.modules[i].name, "compute");
    std::vector<size_t> render_rows;
    for (const auto& r : drawing.renders) render_rows.push_back(stats.add_row(file.modules[r.file_index].name, "render"));
    const size_t modules_row = stats.add_row("modules together", "compute+render");
    const size_t drawing_row = stats.add_row("host drawing", "whole scene");
    const size_t frame_row = stats.add_row("frame total", "modules+drawing");
    const size_t output_row = stats.add_row("image output", "read-back+PNG");

    module_timer timer(request.stats ? &stats : nullptr, module_rows);
    frame_drawer drawer(drawing, run, g);
    const std::vector<int> sheet_frames = evenly_spaced_frames(run.frames, run.contact_sheet_frames);
    std::vector<std::pair<int, rgba_image>> kept;
    rgba_image frame_image;
    progress_bar progress("rendering", run.frames);
    int written = 0;
    std::optional<instance_id> rendering;

    for (int frame = 0; frame < run.frames; ++frame) {
        try {
            const auto frame_start = clock_type::now();
            g.run_frame(run.frame_delta, &timer);
            const double module_seconds = timer.take_frame_seconds();
            const auto draw_start = clock_type::now();
            const double render_seconds =
                drawer.draw(run.camera, run.width, run.height, request.stats ? &stats : nullptr, render_rows, rendering);
            if (request.stats) {
                scene_renderer::finish_drawing();
                const double draw_seconds = seconds_since(draw_start);
                stats.record(modules_row, module_seconds + render_seconds);
                stats.record(drawing_row, draw_seconds);
                stats.record(frame_row, seconds_since(frame_start));
            }
        } catch (const module_error& e) {
            progress.finish();
            const instance_id id = rendering ? *rendering : timer.current();
            err << "qel-host: module \"" << file.modules[file_index_of[id]].name << "\" (" << e.module_name()
                << ") failed in " << e.operation() << " at frame " << frame << ": " << e.reason() << "\n";
            err << "qel-host: run stopped; " << written << " frame" << (written == 1 ? "" : "s") << " kept in "
                << dir << "\n";
            try {
                write_contact_sheet(kept, dir, out);
            } catch (const render_error& sheet_error) {
                err << "qel-host: " << sheet_error.what() << "\n";
            }
            return run_module_failed;
        }
        const auto output_start = clock_type::now();
        read_framebuffer(run.width, run.height, frame_image);
        write_png(dir + "/" + frame_file_name(frame, run.frames), frame_image);
        ++written;
        if (request.stats) stats.record(output_row, seconds_since(output_start));
        write_exports(request, file, built, frame, dir, out);
        for (int chosen : sheet_frames)
            if (chosen == frame) kept.emplace_back(frame, thumbnail_of(frame_image));
        progress.update(frame + 1);
    }
    progress.finish();
    write_contact_sheet(kept, dir, out);
    if (!request.quiet)
        out << "wrote " << written << " frame" << (written == 1 ? "" : "s") << " of " << run.width << "x" << run.height
            << " to " << dir << "/ (" << frame_file_name(0, run.frames) << " .. "
            << frame_file_name(run.frames - 1, run.frames) << ")\n";
    if (!request.quiet) print_last_outputs(file, plan, built, out);
    if (request.stats) print_stats(stats, modules_row, frame_row, out);
    return run_ok;
}

int run_in_window(const graph_file& file, const graph_plan& plan, built_graph& built, const run_request& request,
                  live_window& window, std::ostream& out, std::ostream& err) {
    const run_settings& run = request.run;
    graph& g = *built.graph;
    const drawing_plan drawing = plan_drawing(file, plan, built);
    std::map<instance_id, size_t> file_index_of;
    for (size_t i = 0; i < file.modules.size(); ++i) file_index_of[built.instance_of[i]] = i;
    module_timer timer(nullptr, std::vector<size_t>(g.size(), 0));
    frame_drawer drawer(drawing, run, g);
    orbit_camera camera = run.camera;
    std::optional<instance_id> rendering;
    constexpr double longest_step = 0.25;  // seconds; a stall (a dragged window) is not replayed in one step
    double last = window.seconds();
    long frames = 0;
    while (window.is_open() && (request.window_frames < 0 || frames < request.window_frames)) {
        window.poll(camera);
        const double now = window.seconds();
        const float dt = float(std::min(longest_step, now - last));
        last = now;
        try {
            g.run_frame(dt, &timer);
            drawer.draw(camera, window.framebuffer_width(), window.framebuffer_height(), nullptr, {}, rendering);
        } catch (const module_error& e) {
            const instance_id id = rendering ? *rendering : timer.current();
            err << "qel-host: module \"" << file.modules[file_index_of[id]].name << "\" (" << e.module_name()
                << ") failed in " << e.operation() << " after " << frames << " frames: " << e.reason() << "\n";
            return run_module_failed;
        }
        window.present();
        ++frames;
    }
    out << "window closed after " << frames << " frames\n";
    return run_ok;
}

}  // namespace

std::vector<std::string> check_exports(const graph_file& file, const graph_plan& plan, const run_request& request) {
    std::vector<std::string> problems;
    if (request.window && !request.exports.empty())
        problems.push_back("--window shows frames without writing them: exports need a run without --window");
    if (request.window && request.stats)
        problems.push_back("--stats times a run that writes frames: leave out --window to measure");
    for (const export_request& e : request.exports) {
        const bool mesh = e.what == export_request::kind::mesh;
        const std::string option = mesh ? "--export-mesh " : "--export-particles ";
        const std::string where = option + e.output.text();
        size_t index = 0;
        while (index < file.modules.size() && file.modules[index].name != e.output.instance) ++index;
        if (index == file.modules.size()) {
            problems.push_back(where + ": no module named " + in_quotes(e.output.instance));
            continue;
        }
        const parameter_entry* p = find_parameter_entry(plan.modules[index], direction::output, e.output.parameter);
        const int wanted_type = mesh ? qel_type_mesh : qel_type_particlesystem;
        if (!p) {
            problems.push_back(where + ": " + in_quotes(e.output.instance) + " has no output named " +
                               in_quotes(e.output.parameter));
        } else if (p->type_code != wanted_type) {
            problems.push_back(where + ": " + in_quotes(e.output.text()) + " is a " + p->type + " output, not a " +
                               (mesh ? "mesh" : "particlesystem"));
        }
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

int run_graph_file(const graph_file& file, const graph_plan& plan, const std::string& plugin_directory,
                   const run_request& request, std::ostream& out, std::ostream& err) {
    try {
        // The context comes first: a module may touch GL while it is created
        // or declared, and GLEW must be ready before then.
        std::unique_ptr<offscreen_gl_context> offscreen;
        std::unique_ptr<live_window> window;
        if (request.window)
            window = std::make_unique<live_window>(request.run.width, request.run.height, "qel-host");
        else
            offscreen = std::make_unique<offscreen_gl_context>(request.run.width, request.run.height);

        std::srand(request.run.seed);  // before any module is created: its draws start from here
        built_graph built;
        try {
            built = build_graph(file, plan, plugin_directory);
        } catch (const module_error& e) {
            err << "qel-host: module " << e.module_name() << " failed in " << e.operation() << ": " << e.reason()
                << "\n";
            return run_module_failed;
        }
        int status = request.window ? run_in_window(file, plan, built, request, *window, out, err)
                                    : run_offscreen(file, plan, built, request, out, err);
        try {
            built.graph->release_all();
        } catch (const module_error& e) {
            err << "qel-host: module " << e.module_name() << " failed in " << e.operation() << ": " << e.reason()
                << "\n";
            if (status == run_ok) status = run_module_failed;
        }
        return status;
    } catch (const render_error& e) {
        err << "qel-host: " << e.what() << "\n";
        return run_failed;
    } catch (const host_error& e) {
        err << "qel-host: " << e.what() << "\n";
        return run_failed;
    }
}

}  // namespace qel_host
