#include "triangle.h"

#include <cmath>
#include <initializer_list>

void triangle_module::describe(qel_module_description& info) {
    info.module_path = "mesh;generators;triangle";
    info.description_text = "An upright triangle, size units high.";
    info.input_spec = "size:float?min=0";
    info.output_spec = "mesh:mesh";
    info.component_kind = "mesh:small";
}

void triangle_module::declare_parameters(qel_param_list& in, qel_param_list& out) {
    declared = true;
    size_param = create_parameter_as<qel_param_float>(in, "size");
    size_param->set(1.0f, 0);  // every number input gets a finite default
    mesh_param = create_parameter_as<qel_param_mesh>(out, "mesh");
    mesh_param->set(mesh, 0);
}

void triangle_module::compute() {
    if (!mesh_param || !mesh.content) return;  // before declare, or after release
    float size = size_param->get(0);
    if (!std::isfinite(size) || size < 0.0f) size = 0.0f;  // the host may send anything

    qel_mesh_content& m = *mesh.content;
    m.vertices.count = m.normals.count = m.faces.count = 0;
    const float half = 0.5f * size;
    for (const vector3& corner : {vector3(-half, 0, 0), vector3(half, 0, 0), vector3(0, size, 0)}) {
        m.vertices.push_back(corner);
        m.normals.push_back(vector3(0, 0, 1));
    }
    m.faces.push_back({0, 1, 2});
    mesh_param->set(mesh, 0);
}

void triangle_module::release_resources() {
    // The host destroys a module through its base part only: free everything here.
    release_mesh_content(mesh);
}
