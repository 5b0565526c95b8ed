#include "run/live_graph.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <tuple>

#include "core/module_instance.h"
#include "render/progress_bar.h"
#include "run/run_report.h"
#include "run/run_status.h"

namespace qel_host {

int live_graph::release(int status, std::ostream& err) {
    try {
        built.graph->release_all();
    } catch (const module_error& e) {
        report_module_failure(err, e, "");
        if (status == run_ok) return run_module_failed;
    }
    return status;
}

namespace {

// The frames the run computes before its first one, with a progress line on
// a terminal (a long pre-roll is not silence; none under --quiet); false
// (said on `err`) when a module threw.
bool pre_roll(built_graph& built, const run_request& request, std::ostream& err) {
    const run_settings& run = request.run;
    progress_bar progress("pre-roll", run.pre_roll_frames, request.quiet ? nullptr : stderr);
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

}  // namespace

std::unique_ptr<live_graph> live_run::start(graph_file file, graph_plan plan, texture_images images,
                                            std::ostream& err) const {
    auto live = std::make_unique<live_graph>(
        live_graph{std::move(file), std::move(plan), std::move(images), nullptr, nullptr, {}});
    std::srand(request.run.seed);  // before any module is created: its draws start from here
    live->textures = std::make_unique<graph_textures>(live->images);
    live->passes = std::make_unique<render_passes>(live->file, request.run.samples);
    try {
        live->built = build_graph(live->file, live->plan, plugins);
        give_texture_inputs(live->file, live->built, *live->textures);
        live->passes->connect(live->file, live->plan, live->built, request.run.blend);
    } catch (const module_error& e) {
        report_module_failure(err, e, "");
        return nullptr;
    }
    if (!pre_roll(live->built, request, err)) {
        live->release(run_module_failed, err);
        return nullptr;
    }
    return live;
}

bool live_run::replace(graph_file file, graph_plan plan, texture_images images, std::ostream& err) {
    std::unique_ptr<live_graph> fresh;
    try {
        fresh = start(std::move(file), std::move(plan), std::move(images), err);
    } catch (const std::exception& e) {  // render_error, host_error: a render target or a library that failed
        err << "qel-host: " << e.what() << "\n";
    }
    if (!fresh) return false;
    graph->release(run_ok, err);
    graph = std::move(fresh);
    return true;
}

namespace {

// What a module's inputs give, in one order: each input's name with, for a
// texture, its kind and its sprite or path (-1 and "" for a number).
using input_shape = std::vector<std::tuple<std::string, int, std::string>>;

input_shape shape_of(const file_module& m) {
    input_shape shape;
    for (const input_value& v : m.inputs)
        shape.emplace_back(v.name, v.texture ? int(v.texture->what) : -1, v.texture ? v.texture->name : "");
    std::sort(shape.begin(), shape.end());
    return shape;
}

// A render texture is drawn by its own target, made with the graph: any file
// that has one is built again.
bool renders_into_texture(const file_module& m) {
    return std::any_of(m.inputs.begin(), m.inputs.end(), [](const input_value& v) {
        return v.texture && v.texture->what == texture_source::kind::render;
    });
}

bool same_module(const file_module& a, const file_module& b) {
    return std::tie(a.name, a.library, a.identifier, a.index, a.draw, a.draw_given) ==
               std::tie(b.name, b.library, b.identifier, b.index, b.draw, b.draw_given) &&
           !renders_into_texture(a) && !renders_into_texture(b) && shape_of(a) == shape_of(b);
}

}  // namespace

bool same_modules_and_connections(const graph_file& a, const graph_file& b) {
    const auto same_connection = [](const file_connection& x, const file_connection& y) {
        return x.from.text() == y.from.text() && x.to.text() == y.to.text();
    };
    return std::equal(a.modules.begin(), a.modules.end(), b.modules.begin(), b.modules.end(), same_module) &&
           std::equal(a.connections.begin(), a.connections.end(), b.connections.begin(), b.connections.end(),
                      same_connection);
}

void set_number_inputs(live_graph& live, graph_file file) {
    for (size_t i = 0; i < file.modules.size(); ++i)
        for (const input_value& v : file.modules[i].inputs)
            if (!v.texture) live.built.graph->set_input(live.built.instance_of[i], v.name, v.components);
    // The file's "run" stays the run's own: the run goes on as it started.
    file.run = live.file.run;
    live.file = std::move(file);
}

}  // namespace qel_host
