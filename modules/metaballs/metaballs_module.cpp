#include "metaballs_module.h"

#include <cmath>

#include "x87_precision.h"

namespace {

constexpr int32_t voxels_per_axis = 40;

// Detaches an array record from its storage without freeing it.
template <typename T>
void forget_storage(dyn_array<T>& a) {
    a.data = nullptr;
    a.count = 0;
    a.capacity = 0;
}

}  // namespace

void qel_module_metaballs::describe(qel_module_description& info) {
    info.module_path = "mesh;solid;metaballs";
    info.description_text = "";
    info.input_spec = "";
    info.output_spec = "mesh:mesh";
    info.component_kind = "mesh:small";
}

void qel_module_metaballs::declare_parameters(qel_param_list& in, qel_param_list& out) {
    (void)in;  // no inputs
    declared = true;
    field.set_grid_size(voxels_per_axis);
    mesh_param = create_parameter_as<qel_param_mesh>(out, "mesh");
    // Until the first frame that moves the balls, the output is the empty record.
    mesh_param->set(mesh, 0);
}

void qel_module_metaballs::compute() {
    if (released || !mesh_param || !engine_state) return;
    const float dt = engine_state->frame_delta;
    // A zero step is no frame at all: balls, mesh and output stay as they
    // are. A NaN or infinite step is no usable time either, and would leave
    // every ball centre NaN for good; it is treated the same way.
    if (dt == 0.0f || !std::isfinite(dt)) return;
    const x87_extended_precision_scope extended;  // the field is summed in long double
    field.update_balls(dt);
    try {
        field.polygonize();
    } catch (...) {
        publish_empty_mesh();
        throw;
    }
    publish_field_arrays();
    mesh_param->set(mesh, 0);
}

// A polygonize() cut short by a failed allocation may have grown some field
// arrays (freeing the storage the record still names) and not others, so the
// half-built frame is no mesh. The record takes over the field's live storage
// with every count 0: an empty mesh that a consumer can read safely, and that
// the next frame fills as usual.
void qel_module_metaballs::publish_empty_mesh() {
    publish_field_arrays();
    qel_mesh_content& c = *mesh.content;
    c.vertices.count = 0;
    c.normals.count = 0;
    c.texcoords.count = 0;
    c.faces.count = 0;
    mesh_param->set(mesh, 0);
}

// Four record copies, whatever the mesh size. The record's earlier array
// fields are overwritten without freeing: they referred to no storage, to
// storage the field still uses, or to storage the field freed while growing.
void qel_module_metaballs::publish_field_arrays() {
    qel_mesh_content& c = *mesh.content;
    c.vertices.share_storage_of(field.vertices);
    c.normals.share_storage_of(field.normals);
    c.texcoords.share_storage_of(field.texcoords);
    c.faces.share_storage_of(field.faces);
}

// The module's own destructor never runs (the host destroys it through its
// base part), so everything it allocated goes here.
//
// The record is freed as every producer frees its record: the storage of each
// of its seven arrays in field order, then the record itself (a host that
// watches its allocator sees no record freed before the storage it names).
// The field's four output arrays hold the live storage and the record's
// arrays of the same names share it; they are made to name it first, since
// after a polygonize() outside compute() (which tests make) they may still
// name storage the field freed while growing. The field's arrays then forget
// it, so it is freed exactly once; its grid buffers and open list go last.
void qel_module_metaballs::release_resources() {
    if (released) return;
    released = true;
    publish_field_arrays();  // the record is made with the module: never null here
    release_mesh_content(mesh);
    forget_storage(field.vertices);
    forget_storage(field.normals);
    forget_storage(field.texcoords);
    forget_storage(field.faces);
    field.release_storage();
}
