#include "needle.h"

#include <cstdint>

#include "x87_precision.h"

namespace {

constexpr uint32_t needle_point_count = 5;  // fixed, whatever "num_points" says
constexpr float needle_divisions = 5.0f;    // the points are size / 5 apart
constexpr float default_num_points = 5.0f;
constexpr float default_size = 1.0f;

}  // namespace

void qel_module_plugin::describe(qel_module_description& info) {
    info.module_path = "mesh;vertices;needle";
    info.description_text = "";
    info.input_spec = "num_points:float,size:float";
    info.output_spec = "mesh:mesh";
    info.component_kind = "mesh:small";
}

void qel_module_plugin::declare_parameters(qel_param_list& in, qel_param_list& out) {
    declared = true;
    num_points_param = create_parameter_as<qel_param_float>(in, "num_points");
    size_param = create_parameter_as<qel_param_float>(in, "size");
    num_points_param->set(default_num_points, 0);
    size_param->set(default_size, 0);
    mesh_param = create_parameter_as<qel_param_mesh>(out, "mesh");
    mesh_param->set(mesh, 0);
}

void qel_module_plugin::compute() {
    // Nothing to do before declare_parameters or after release_resources.
    if (!mesh_param || !mesh.content) return;
    const x87_extended_precision_scope extended;  // the spacing is a long double
    qel_mesh_content& content = *mesh.content;

    const float size = size_param->get(0);
    // The spacing stays in extended precision for the running sum; only the
    // colour takes it rounded to float.
    const long double spacing = static_cast<long double>(size) / needle_divisions;
    const float green = static_cast<float>(spacing);
    float x = 0.0f;
    for (uint32_t i = 0; i < needle_point_count; ++i) {
        content.vertices[i] = vector3(x, 0.0f, 0.0f);
        content.colors[i] = color4(1.0, green, 1.0, 1.0);
        x = static_cast<float>(x + spacing);
    }
    mesh_param->set(mesh, 0);
}

void qel_module_plugin::release_resources() {
    release_mesh_content(mesh);  // nulls the handle: a second release or a late compute does nothing
}
