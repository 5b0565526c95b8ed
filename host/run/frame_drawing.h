// What the host draws of a running graph, and the drawing of one picture of
// it: the frame itself, or the picture a render texture captures.
//
//   drawing_plan plan = plan_frame_drawing(file, graph_plan, built);   // found once
//   frame_drawer drawer(plan, blend_mode::additive, background, *built.graph);
//   drawer.draw(camera, width, height);                              // each frame
//
// A picture draws, in this order: opaque meshes, translucent meshes, the
// host's squares for particle systems that no module consumes, then the
// render outputs of render-kind modules (each drawn by its module, with the
// host's blending), none of the last three writing depth.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/blend_mode.h"
#include "core/camera.h"
#include "render/scene_renderer.h"
#include "run/graph_file.h"
#include "run/graph_plan.h"

namespace qel_host {

class run_statistics;

struct drawing_plan {
    struct mesh_item {
        qel_param_mesh* output;
        mesh_style style;
    };
    std::vector<mesh_item> meshes;
    std::vector<qel_param_particlesystem*> particles;  // outputs no module consumes
    std::vector<std::string> particle_names;           // "emitter.particlesystem", one per entry of particles
    std::vector<instance_id> renders;                   // render-kind modules, in run order
};

// The frame's drawing: every module in run order, except those with
// "draw": false and those a render texture draws without "draw" written.
drawing_plan plan_frame_drawing(const graph_file& file, const graph_plan& plan, built_graph& built);

// A render texture's drawing: the modules it names, in run order.
drawing_plan plan_texture_drawing(const graph_file& file, const graph_plan& plan, built_graph& built,
                                  const std::vector<std::string>& names);

class frame_drawer {
public:
    frame_drawer(const drawing_plan& plan, blend_mode blend, const color4& background, graph& g)
        : plan_(plan), blend_(blend), background_(background), g_(g) {}

    // Draws one picture at width x height. When `stats` is given, the render
    // outputs are timed one by one (each finished before the next starts)
    // into `render_rows`; the result is their total in seconds.
    double draw(const orbit_camera& camera, int width, int height, run_statistics* stats = nullptr,
                const std::vector<size_t>& render_rows = {});

    // The render-kind module being drawn, while draw() runs one.
    std::optional<instance_id> drawing() const { return drawing_; }

private:
    void draw_meshes(bool translucent);

    const drawing_plan& plan_;
    blend_mode blend_;
    color4 background_;
    graph& g_;
    scene_renderer scene_;
    std::optional<instance_id> drawing_;
};

}  // namespace qel_host
