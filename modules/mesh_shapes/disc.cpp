#include "disc.h"

#include <cmath>

#include "number.h"
#include "x87_precision.h"

namespace {

constexpr float default_num_segments = 20.0f;
constexpr int32_t default_built_segment_count = 20;

constexpr double full_turn = 6.283185307179586;  // 2 pi
constexpr double outer_radius = 1.15;            // the inner radius is 1
constexpr uint32_t vertices_per_segment = 4;     // segment i owns vertices 4i .. 4i + 3

const color4 ring_color(1.0, 1.0, 1.0, 1.0);

}  // namespace

void qel_module_mesh_disc::describe(qel_module_description& info) {
    info.module_path = "mesh;particles;mesh_disc";
    info.description_text = "A disc. simple as that.";
    info.input_spec = "num_segments:float";
    info.output_spec = "mesh:mesh";
    info.component_kind = "mesh:small";
}

void qel_module_mesh_disc::declare_parameters(qel_param_list& in, qel_param_list& out) {
    declared = true;
    num_segments_param = create_parameter_as<qel_param_float>(in, "num_segments");
    num_segments_param->set(default_num_segments, 0);
    built_segment_count = default_built_segment_count;
    mesh_param = create_parameter_as<qel_param_mesh>(out, "mesh");
    mesh_param->set(mesh, 0);
    ring_pending = true;
}

void qel_module_mesh_disc::compute() {
    // Nothing to do before declare_parameters or after release_resources.
    if (!mesh_param || !mesh.content) return;
    const x87_extended_precision_scope extended;  // each end angle is summed in long double

    mesh.content->vertices[0] = vector3(0.0f, 0.0f, 0.0f);
    // The built count is compared with the raw value, so a fractional or NaN
    // value differs every frame and rebuilds (to the same ring) every frame.
    const float requested = num_segments_param->get(0);
    if (ring_pending || float(built_segment_count) != requested) rebuild(requested);
    mesh_param->set(mesh, 0);
}

// Segment i (1 <= i <= n) spans the angles (i - 1) step .. i step, measured
// from +x toward +z. Its quad is, in order: inner and outer corner at the
// start angle, outer and inner corner at the end angle; its two faces are
// (b + 2, b, b + 1) and (b + 2, b + 3, b). Vertices 0 to 3 belong to no
// segment. The angle and the texture coordinate accumulate in float; cos and
// sin are taken in double.
void qel_module_mesh_disc::rebuild(float requested_segments) {
    qel_mesh_content& content = *mesh.content;
    // Armed until the build completes: one cut short by an allocation failure
    // has already emptied the mesh and must be retried on the next frame.
    ring_pending = true;
    content.vertices.count = 0;
    content.faces.count = 0;  // colours and texture coordinates keep their counts

    const int32_t n = truncate_to_int32(requested_segments);
    if (n >= 1) {
        // Reserving first also proves every index fits 32 bits before any is formed.
        const uint64_t first_vertex = vertices_per_segment;
        const uint64_t vertex_count = vertices_per_segment * uint64_t(n);
        content.vertices.reserve_run(first_vertex, vertex_count);
        content.colors.reserve_run(first_vertex, vertex_count);
        content.texcoords.reserve_run(first_vertex, vertex_count);
        content.faces.reserve_run(0, 2 * uint64_t(n));

        const float step = static_cast<float>(full_turn / n);
        const float uv_step = static_cast<float>(1.0 / n);
        float a = 0.0f;
        float u = 0.0f;
        for (uint32_t i = 1; i <= uint32_t(n); ++i) {
            const uint32_t b = vertices_per_segment * i;
            const double start_cos = std::cos(double(a));
            const double start_sin = std::sin(double(a));
            const double end_angle = static_cast<double>(static_cast<long double>(a) + step);
            const double end_cos = std::cos(end_angle);
            const double end_sin = std::sin(end_angle);
            const float u_end = u + uv_step;

            content.vertices[b] = vector3(float(start_cos), 0.0f, float(start_sin));
            content.colors[b] = ring_color;
            content.texcoords[b] = vector3(u, 0.0f, 0.0f);
            content.vertices[b + 1] =
                vector3(float(outer_radius * start_cos), 0.0f, float(outer_radius * start_sin));
            content.colors[b + 1] = ring_color;
            content.texcoords[b + 1] = vector3(u, 1.0f, 0.0f);
            content.vertices[b + 2] =
                vector3(float(outer_radius * end_cos), 0.0f, float(outer_radius * end_sin));
            content.colors[b + 2] = ring_color;
            content.texcoords[b + 2] = vector3(u_end, 1.0f, 0.0f);
            content.vertices[b + 3] = vector3(float(end_cos), 0.0f, float(end_sin));
            content.colors[b + 3] = ring_color;
            content.texcoords[b + 3] = vector3(u_end, 0.0f, 0.0f);
            content.faces.push_back(face3{b + 2, b, b + 1});
            content.faces.push_back(face3{b + 2, b + 3, b});

            a = a + step;
            u = u + uv_step;
        }
    }
    ring_pending = false;
    built_segment_count = n;
}

void qel_module_mesh_disc::release_resources() {
    release_mesh_content(mesh);  // nulls the handle: a second release or a late compute does nothing
}
