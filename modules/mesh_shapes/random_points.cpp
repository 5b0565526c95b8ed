#include "random_points.h"

#include <algorithm>

#include "number.h"
#include "random.h"
#include "x87_precision.h"

namespace {

constexpr float default_num_points = 100.0f;
constexpr float default_scaling = 1.0f;

// A draw reduced to four decimal digits: (r mod 10000) * 0.0001, in [0, 0.9999].
constexpr int draw_modulus = 10000;
constexpr double draw_unit = 0.0001;
constexpr long double centre_offset = 0.5L;  // shifts the first fill to [-0.5, 0.5)

long double draw_unit_coordinate() {
    return qel_rand_fraction<long double>(draw_modulus, draw_unit);
}

}  // namespace

void qel_module_mesh_rand_points::describe(qel_module_description& info) {
    info.module_path = "mesh;vertices;random_vertices";
    info.description_text = "";
    info.input_spec = "num_points:float,scaling:float3";
    info.output_spec = "mesh:mesh";
    info.component_kind = "mesh:small";
}

void qel_module_mesh_rand_points::declare_parameters(qel_param_list& in, qel_param_list& out) {
    declared = true;
    num_points_param = create_parameter_as<qel_param_float>(in, "num_points");
    num_points_param->set(default_num_points, 0);
    scaling_param = create_parameter_as<qel_param_float3>(in, "scaling");
    for (int axis = 0; axis < 3; ++axis) scaling_param->set(default_scaling, axis);
    mesh_param = create_parameter_as<qel_param_mesh>(out, "mesh");
    mesh_param->set(mesh, 0);
    centred_fill_pending = true;
}

// Each coordinate takes its own draw, x then y then z, and is scaled by the
// matching "scaling" component read after that draw.
void qel_module_mesh_rand_points::fill_centred(uint32_t point_count) {
    dyn_array<vector3>& vertices = mesh.content->vertices;
    vertices.reserve_run(0, point_count);
    for (uint32_t i = 0; i < point_count; ++i) {
        float coordinate[3];
        for (int axis = 0; axis < 3; ++axis) {
            const double centred = static_cast<double>(draw_unit_coordinate() - centre_offset);
            coordinate[axis] = static_cast<float>(centred * scaling_param->get(axis));
        }
        vertices[i] = vector3(coordinate[0], coordinate[1], coordinate[2]);
    }
}

void qel_module_mesh_rand_points::append_uncentred(uint32_t from, uint32_t to) {
    dyn_array<vector3>& vertices = mesh.content->vertices;
    vertices.reserve_run(from, to - from);
    for (uint32_t i = from; i < to; ++i) {
        float coordinate[3];
        for (int axis = 0; axis < 3; ++axis) {
            const double unit = static_cast<double>(draw_unit_coordinate());
            coordinate[axis] = static_cast<float>(unit * scaling_param->get(axis));
        }
        vertices[i] = vector3(coordinate[0], coordinate[1], coordinate[2]);
    }
}

void qel_module_mesh_rand_points::compute() {
    // Nothing to do before declare_parameters or after release_resources.
    if (!mesh_param || !mesh.content) return;
    const x87_extended_precision_scope extended;  // draws are scaled in long double

    const float requested = num_points_param->get(0);
    const int32_t wanted = truncate_to_int32(requested);
    if (centred_fill_pending) {
        if (wanted > 0) fill_centred(uint32_t(wanted));
        centred_fill_pending = false;  // spent even when nothing was made
    } else {
        // The current count is compared with the raw value (exact in double),
        // so 100 points stay 100 for any value in [100, 101), and a NaN value
        // fails both tests and changes nothing.
        const uint32_t made = mesh.content->vertices.count;
        if (double(made) > double(requested)) {
            // A negative request empties the list; the count cannot go lower.
            mesh.content->vertices.count = uint32_t(std::max<int32_t>(wanted, 0));
        } else if (double(made) < double(requested) && int64_t(made) < wanted) {
            append_uncentred(made, uint32_t(wanted));
        }
    }
    mesh_param->set(mesh, 0);
}

void qel_module_mesh_rand_points::release_resources() {
    release_mesh_content(mesh);  // nulls the handle: a second release or a late compute does nothing
}
