#include "rays.h"

#include "number.h"
#include "random.h"
#include "x87_precision.h"

namespace {

constexpr float default_num_rays = 40.0f;
constexpr int32_t default_built_ray_count = 40;
constexpr float default_center_color[4] = {0.5f, 0.5f, 0.5f, 1.0f};

// A coordinate: (r mod 10000) * 0.0001 - 0.5, in [-0.5, 0.4999].
constexpr int draw_modulus = 10000;
constexpr double draw_unit = 0.0001;
constexpr float centre_offset = 0.5f;

float draw_coordinate() {
    const long double unit = qel_rand_fraction<long double>(draw_modulus, draw_unit);
    return static_cast<float>(unit - centre_offset);
}

// Three draws, in the order x, y, z.
vector3 draw_vertex() {
    const float x = draw_coordinate();
    const float y = draw_coordinate();
    const float z = draw_coordinate();
    return vector3(x, y, z);
}

const color4 outer_color(0.0, 0.0, 0.0, 0.0);   // transparent black
const vector3 centre_texcoord(0.0f, 0.0f, 0.0f);
const vector3 first_outer_texcoord(0.0f, 1.0f, 0.0f);
const vector3 second_outer_texcoord(1.0f, 0.0f, 0.0f);

}  // namespace

void qel_module_mesh_rays::describe(qel_module_description& info) {
    info.module_path = "mesh;particles;mesh_rays";
    info.description_text = "A bunch of random triangles with edges alpha = 0";
    info.input_spec = "num_rays:float?smooth=-1,center_color:float4";
    info.output_spec = "mesh:mesh";
    info.component_kind = "mesh:small";
}

void qel_module_mesh_rays::declare_parameters(qel_param_list& in, qel_param_list& out) {
    declared = true;
    num_rays_param = create_parameter_as<qel_param_float>(in, "num_rays");
    num_rays_param->set(default_num_rays, 0);
    built_ray_count = default_built_ray_count;
    center_color_param = create_parameter_as<qel_param_float4>(in, "center_color");
    for (int i = 0; i < 4; ++i) center_color_param->set(default_center_color[i], i);
    mesh_param = create_parameter_as<qel_param_mesh>(out, "mesh");
    mesh_param->set(mesh, 0);
    fan_pending = true;
}

void qel_module_mesh_rays::compute() {
    // Nothing to do before declare_parameters or after release_resources.
    if (!mesh_param || !mesh.content) return;
    const x87_extended_precision_scope extended;  // draws are scaled in long double
    qel_mesh_content& content = *mesh.content;

    content.vertices[0] = vector3(0.0f, 0.0f, 0.0f);
    qel_param_float4& centre = *center_color_param;
    content.colors[0] = color4(centre.get(0), centre.get(1), centre.get(2), centre.get(3));

    const int32_t num_rays = truncate_to_int32(num_rays_param->get(0));
    if (fan_pending || built_ray_count != num_rays) rebuild(num_rays);
    mesh_param->set(mesh, 0);
}

// A truncated num_rays n gives n - 1 rays: ray i (1 <= i < n) is the triangle
// (0, 2i, 2i + 1). Vertex 0 was written above and is uncounted here; the
// first ray's vertex 2 counts it again. Vertex 1 is never written, and no
// face uses it.
void qel_module_mesh_rays::rebuild(int32_t n) {
    qel_mesh_content& content = *mesh.content;
    // Armed until a fan is built: a build cut short by an allocation failure
    // has already emptied the mesh and must be retried on the next frame.
    fan_pending = true;
    content.texcoords[0] = centre_texcoord;
    content.vertices.count = 0;
    content.faces.count = 0;  // colours and texture coordinates keep their counts

    if (n >= 2) {
        const uint64_t outer_vertex_count = 2 * uint64_t(n) - 2;  // vertices 2 .. 2n - 1
        content.vertices.reserve_run(2, outer_vertex_count);
        content.colors.reserve_run(2, outer_vertex_count);
        content.texcoords.reserve_run(2, outer_vertex_count);
        content.faces.reserve_run(0, uint64_t(n) - 1);
        for (uint32_t i = 1; i < uint32_t(n); ++i) {
            const uint32_t first = 2 * i;
            const uint32_t second = first + 1;
            content.vertices[first] = draw_vertex();
            content.colors[first] = outer_color;
            content.texcoords[first] = first_outer_texcoord;
            content.vertices[second] = draw_vertex();
            content.colors[second] = outer_color;
            content.texcoords[second] = second_outer_texcoord;
            content.faces[i - 1] = face3{0, first, second};
        }
        built_ray_count = n;
        fan_pending = false;
    }
    // Below 2 nothing is built and nothing is remembered: the old count
    // stays, so such a value rebuilds (to nothing) on every frame, and
    // fan_pending stays armed, so that going back to the old count builds
    // its fan again instead of keeping the empty mesh.
}

void qel_module_mesh_rays::release_resources() {
    release_mesh_content(mesh);  // nulls the handle: a second release or a late compute does nothing
}
