/*
 * Decides which outputs of a built graph are drawn, then draws them each frame. The two planning
 * functions share one walk over the modules in run order and differ only in the test that picks a
 * module. The resulting plan holds raw pointers and instance ids into the built graph, so it must
 * be made again when that graph is replaced. The drawer reads the current values through those
 * pointers at every draw.
 */
#include "run/frame_drawing.h"

#include <algorithm>
#include <unordered_set>

#include "core/module_instance.h"
#include "run/render_pass_order.h"
#include "run/run_report.h"

namespace qel_host {
namespace {

// The plan of the file modules for which `wanted(file index)` holds, in run order.
template <typename predicate>
drawing_plan plan_modules(const graph_file& file, const graph_plan& plan, built_graph& built, predicate wanted) {
    drawing_plan drawing;
    std::unordered_set<const qel_module_param_abs*> consumed;  // outputs some module reads
    for (const connection& c : built.graph->connections()) consumed.insert(c.from);
    for (size_t i : plan.order) {
        if (!wanted(i)) continue;
        const instance_id id = built.instance_of[i];
        module_instance& m = built.graph->instance(id);
        if (m.texts().component_kind == "render") drawing.renders.push_back(id);
        const file_module& in_file = file.modules[i];
        const qel_param_list& outputs = m.outputs();
        for (uint32_t k = 0; k < outputs.parameters.count; ++k) {
            qel_module_param_abs* p = outputs.parameters.data[k];
            if (p->type_code == qel_type_mesh) {
                mesh_style style;
                if (in_file.color) {
                    style.base_color = *in_file.color;
                    style.tints_vertex_colors = true;  // a disc's or rays' own colours take the tint
                }
                if (in_file.point_size) style.point_size = *in_file.point_size;
                drawing.meshes.push_back({static_cast<qel_param_mesh*>(p), style});
            } else if (p->type_code == qel_type_particlesystem && !consumed.count(p)) {
                // Only a particle system that no connection reads gets here, while a mesh is drawn
                // even when another module consumes it. The name is pushed alongside, so both
                // lists share an index.
                drawing.particles.push_back(static_cast<qel_param_particlesystem*>(p));
                drawing.particle_names.push_back(in_file.name + "." + to_string(p->name));
            }
        }
    }
    return drawing;
}

}  // namespace

drawing_plan plan_frame_drawing(const graph_file& file, const graph_plan& plan, built_graph& built) {
    const std::unordered_set<std::string> drawn_elsewhere = names_drawn_into_textures(file);
    return plan_modules(file, plan, built, [&](size_t i) {
        const file_module& m = file.modules[i];
        // A module named by a texture stays out of the frame unless draw_given is set too; draw
        // being false leaves it out in either case.
        return m.draw && (m.draw_given || !drawn_elsewhere.count(m.name));
    });
}

drawing_plan plan_texture_drawing(const graph_file& file, const graph_plan& plan, built_graph& built,
                                  const std::vector<std::string>& names) {
    // The draw flag plays no part here, and the result follows run order, not the order of
    // `names`.
    return plan_modules(file, plan, built, [&](size_t i) {
        return std::find(names.begin(), names.end(), file.modules[i].name) != names.end();
    });
}

// With `stats` null nothing is timed and the result is 0; otherwise `render_rows` needs an entry
// for each planned render, at the same index.
double frame_drawer::draw(const orbit_camera& camera, int width, int height, run_statistics* stats,
                          const std::vector<size_t>& render_rows) {
    scene_.begin_frame(camera, width, height, background_);
    double render_seconds = 0.0;
    try {
        draw_meshes(false);
        draw_meshes(true);
        for (qel_param_particlesystem* p : plan_.particles)
            if (const qel_particlesystem* system = p->value_address()) scene_.draw_particles(*system, blend_);
        for (size_t k = 0; k < plan_.renders.size(); ++k) {
            const instance_id id = plan_.renders[k];
            // Reset only after a normal return, so when render() throws, drawing_ still holds the
            // id of the module that failed.
            drawing_ = id;
            const auto start = run_clock::now();
            scene_.draw_render_output(blend_, [&] { g_.render(id); });
            drawing_.reset();
            if (!stats) continue;
            scene_renderer::finish_drawing();
            const double s = seconds_since(start);
            stats->record(render_rows[k], s);
            render_seconds += s;
        }
    } catch (...) {
        // Closes the frame on the error path too, before the exception goes on to the caller.
        scene_.end_frame();
        throw;
    }
    scene_.end_frame();
    return render_seconds;
}

void frame_drawer::draw_meshes(bool translucent) {
    for (const auto& item : plan_.meshes) {
        const qel_mesh* handle = item.output->value_address();
        if (!handle || !handle->content) continue;
        // Tested at each draw because the content can change between frames; a mesh is skipped in
        // one pass and drawn in the other.
        if (mesh_is_translucent(*handle->content, item.style) == translucent) scene_.draw_mesh(*handle->content, item.style);
    }
}

}  // namespace qel_host
