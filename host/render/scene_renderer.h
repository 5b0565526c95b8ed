// Drawing one frame of a graph: meshes, particle systems and render outputs.
//
//   scene_renderer scene;
//   scene.begin_frame(camera, width, height, background);
//   scene.draw_mesh(*disc_mesh.content, mesh_style{});        // meshes first,
//   scene.draw_particles(emitter_record, blend_mode::additive);
//   scene.draw_render_output(blend_mode::additive, [&] { sprites.render_output(); });
//   scene.end_frame();                                          // GL state as before
//
// How a mesh record is drawn depends on what it carries. A record comes from
// another library, so only what its counts promise is read: the number of
// vertices is `vertices.count` alone; normals and colours are used only when
// their arrays cover every vertex; a face with an index at or past the vertex
// count is skipped (and counted), never drawn.
//
//   faces   normals  colours   drawn as
//   none    -        -         points (vertex colours when present)
//   some    yes      any       lit by the normals (vertex colours as material)
//   some    no       yes       vertex colours (times the style's tint) with alpha, unlit
//   some    no       no        the base colour, lit by flat face normals
//
// Vertex colours switch alpha blending on; a mesh with any alpha below 1 also
// stops writing depth, so draw opaque meshes before translucent ones
// (mesh_is_translucent tells which is which).
//
// Render outputs (modules of component kind "render") draw themselves through
// the callback with the frame's matrices loaded, depth testing on without
// depth writes, lighting off and the host's blending on: additive by default,
// alpha on request. Every draw_* call restores the GL state, matrices and
// matrix mode it found, also when the callback throws.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/blend_mode.h"
#include "core/camera.h"
#include "dyn_array.h"
#include "mesh.h"
#include "particles.h"

namespace qel_host {

// Elements of a shared array that may be read: no more than its storage
// holds, and none without storage.
template <typename T>
uint32_t readable_count(const dyn_array<T>& a) {
    if (!a.data) return 0;
    return a.count < a.capacity ? a.count : a.capacity;
}

// True when the face names three vertices below `vertex_count`.
inline bool face_in_range(const face3& f, uint32_t vertex_count) {
    return f.a < vertex_count && f.b < vertex_count && f.c < vertex_count;
}

// The light of lit meshes: a white directional light fixed to the camera,
// coming from the upper left of the viewer, plus a little ambient light so
// that faces turned away stay visible.
struct mesh_light {
    static constexpr float eye_direction[3] = {-0.40f, 0.50f, 0.7681145f};  // unit, toward the light
    static constexpr float ambient = 0.25f;
    static constexpr float diffuse = 0.75f;
};

struct mesh_style {
    color4 base_color{0.78, 0.80, 0.86, 1.0};  // for meshes without vertex colours
    float point_size = 3.0f;                    // pixels, for meshes without faces
    // Also multiply vertex colours by base_color, component by component
    // (alpha too): a graph file's "color" tints a disc's white ring.
    bool tints_vertex_colors = false;
};

// What a draw_mesh call did.
struct mesh_draw_report {
    uint32_t triangles = 0;      // faces drawn
    uint32_t points = 0;         // vertices drawn as points
    uint32_t skipped_faces = 0;  // faces with an index out of range
    bool lit = false;
    bool blended = false;
};

// True when the mesh has vertex colours covering its vertices and at least
// one of them has alpha below 1.
bool mesh_is_translucent(const qel_mesh_content& mesh);
// The same once the style's tint is applied: a tint with alpha below 1 makes
// a mesh with vertex colours translucent.
bool mesh_is_translucent(const qel_mesh_content& mesh, const mesh_style& style);

class scene_renderer {
public:
    scene_renderer() = default;
    scene_renderer(const scene_renderer&) = delete;
    scene_renderer& operator=(const scene_renderer&) = delete;

    // Saves the GL state, sets the viewport, clears colour and depth and
    // loads the camera's projection and view matrices.
    void begin_frame(const orbit_camera& camera, int width, int height, const color4& background);
    // Restores what begin_frame saved.
    void end_frame();

    mesh_draw_report draw_mesh(const qel_mesh_content& mesh, const mesh_style& style);

    // The host's own drawing of a particle system, for graphs without a
    // sprite renderer: each live particle is a square facing the camera,
    // of edge `size` and colour `color`, both faded by 1 - age / lifetime.
    // Particles past their lifetime, or without a positive lifetime, are not
    // drawn. Returns the number of squares drawn.
    uint32_t draw_particles(const qel_particlesystem& system, blend_mode blend);

    // Lets a render-kind module draw; see the header comment for the state.
    void draw_render_output(blend_mode blend, const std::function<void()>& render_output);

    // Waits until the GL has carried out every command given so far, so that
    // a clock read after it measures the drawing, not just its queueing.
    static void finish_drawing();

    const mat4& view() const { return view_; }
    const mat4& projection() const { return projection_; }

private:
    orbit_camera camera_;
    mat4 view_{};
    mat4 projection_{};
    bool in_frame_ = false;
    // Scratch kept from frame to frame so that steady frames allocate nothing.
    std::vector<uint32_t> face_indices_;
    std::vector<vector3> flat_positions_;  // three corners a face
    std::vector<vector3> flat_normals_;
    std::vector<float> quad_positions_;
    std::vector<float> quad_colors_;
    std::vector<color4> tinted_colors_;
};

}  // namespace qel_host
