/*
 * Holds the expected contents of the plug-in libraries as plain tables, built on first use and
 * then handed out by reference or pointer. make_all writes the rows, with small helpers filling in
 * the parameter fields that repeat, and all_libraries keeps the single copy that lookups point
 * into. built_libraries narrows that copy to the names given by built_plugins(), and test_name_of
 * makes a library name fit for a test name. The tests compare texts, defaults and order literally,
 * so a change to any of these in a plug-in needs the same change here.
 */
#include "library_expectations.h"

#include <algorithm>

namespace plugin_expectations {

namespace {

constexpr bool no = false;
constexpr bool yes = true;

// The type code and the number of values must agree, and nothing here checks it. The rows use 6
// with one value, 2 with three and 7 with four.
expected_parameter number_in(const char* name, int type_code, std::vector<float> value) {
    return {list_kind::in, name, type_code, no, no, default_kind::numbers, std::move(value)};
}
expected_parameter float_in(const char* name, float value) { return number_in(name, 6, {value}); }
expected_parameter mesh_out() { return {list_kind::out, "mesh", 9, no, no, default_kind::own_mesh, {}}; }
// Defaults to none, which fits the modifiers: they have no particles until an input arrives. The
// emitter passes own_particlesystem for its output instead.
expected_parameter particles(list_kind list, const char* name, default_kind d = default_kind::none) {
    return {list, name, 11, no, no, d, {}};
}

// Adjacent literals join with nothing between them, and the runs of spaces are part of the
// expected text. Tidying the spacing or the line breaks inside the quotes would make the exact
// comparison fail.
const char* const emitter_input_spec =
    "  num_particles:float,  spatial:complex{    emitter_position:float3,    speed:complex{      speed_x:float,"
    "      speed_y:float,      speed_z:float    },    size:complex{particle_size_base:float,"
    "particle_size_random_weight:float}  },  appearance:complex{    color:float4,    "
    "time:complex{particle_lifetime_base:float,particle_lifetime_random_weight:float}  }  ";

// The rows are positional, so their values must follow the member order of the structs in the
// header. The last braces of a module row are its unlisted inputs, empty where the input spec
// names them all.
std::vector<expected_library> make_all() {
    std::vector<expected_library> libs;

    // The exception among the libraries: it gives its module for any index, leaves the description
    // text alone, sets both declare flags on two inputs, and declares three inputs that its spec
    // does not name.
    libs.push_back({"renderers.particlesystems.sprites", 1, yes,
                    {{0,
                      "renderers;particlesystems;sprites",
                      std::nullopt,
                      "particlesystem:particlesystem,texture:texture",
                      "render_out:render",
                      "render",
                      {{list_kind::in, "particlesystem", 11, yes, yes, default_kind::none, {}},
                       float_in("alpha", 1.0f),
                       float_in("size", 1.0f),
                       {list_kind::in, "texture", 5, yes, yes, default_kind::none, {}},
                       float_in("angle", 0.0f),
                       {list_kind::out, "render_out", 1, no, no, default_kind::render_zero, {}}},
                      {"alpha", "size", "angle"}}}});

    // The index in each row is what create_module receives. Options inside a spec, such as
    // "?smooth=-1", belong to the compared text.
    libs.push_back({"mesh.generators.shapes", 4, no,
                    {{0, "mesh;vertices;needle", "", "num_points:float,size:float", "mesh:mesh", "mesh:small",
                      {float_in("num_points", 5.0f), float_in("size", 1.0f), mesh_out()}, {}},
                     {1, "mesh;vertices;random_vertices", "", "num_points:float,scaling:float3", "mesh:mesh",
                      "mesh:small",
                      {float_in("num_points", 100.0f), number_in("scaling", 2, {1.0f, 1.0f, 1.0f}), mesh_out()}, {}},
                     {2, "mesh;particles;mesh_rays", "A bunch of random triangles with edges alpha = 0",
                      "num_rays:float?smooth=-1,center_color:float4", "mesh:mesh", "mesh:small",
                      {float_in("num_rays", 40.0f), number_in("center_color", 7, {0.5f, 0.5f, 0.5f, 1.0f}),
                       mesh_out()},
                      {}},
                     {3, "mesh;particles;mesh_disc", "A disc. simple as that.", "num_segments:float", "mesh:mesh",
                      "mesh:small", {float_in("num_segments", 20.0f), mesh_out()}, {}}}});

    // No inputs at all: the empty input spec goes with a parameter list that holds just the mesh
    // output.
    libs.push_back({"mesh.generators.blobs", 1, no,
                    {{0, "mesh;solid;metaballs", "", "", "mesh:mesh", "mesh:small", {mesh_out()}, {}}}});

    // The emitter's output stands before its inputs, following the declaration order. The line
    // break that ends the size_noise description is part of the text and is compared too.
    libs.push_back(
        {"particlesystems.generators.fountain", 3, no,
         {{0,
           "particlesystems;generators;fountain_emitter",
           "",
           emitter_input_spec,
           "particlesystem:particlesystem",
           "particlesystem",
           {particles(list_kind::out, "particlesystem", default_kind::own_particlesystem),
            number_in("emitter_position", 2, {0.0f, 0.0f, 0.0f}), float_in("speed_x", 1.0f),
            float_in("speed_y", 1.0f), float_in("speed_z", 1.0f), number_in("color", 7, {1.0f, 1.0f, 1.0f, 1.0f}),
            float_in("num_particles", 100.0f), float_in("particle_size_base", 0.1f),
            float_in("particle_size_random_weight", 0.01f), float_in("particle_lifetime_base", 2.0f),
            float_in("particle_lifetime_random_weight", 1.0f)},
           {}},
          {1,
           "particlesystems;modifiers;basic_wind_deformer",
           "",
           "in_particlesystem:particlesystem,wind:float3",
           "particlesystem:particlesystem",
           "particlesystem",
           {particles(list_kind::in, "in_particlesystem"), particles(list_kind::out, "particlesystem"),
            number_in("wind", 2, {0.0f, 0.0f, 0.0f})},
           {}},
          {2,
           "particlesystems;modifiers;size_noise",
           "Makes particles randomly differ in size.\n",
           "in_particlesystem:particlesystem,strength:float?min=0",
           "particlesystem:particlesystem",
           "particlesystem",
           {particles(list_kind::in, "in_particlesystem"), particles(list_kind::out, "particlesystem"),
            float_in("strength", 1.0f)},
           {}}}});
    return libs;
}

}  // namespace

const std::vector<expected_library>& all_libraries() {
    // Built once, on the first call, and not changed afterwards. Callers keep pointers to its
    // elements, which a later change to the vector could leave dangling.
    static const std::vector<expected_library> libs = make_all();
    return libs;
}

std::string test_name_of(const std::string& library) {
    std::string name = library;
    // googletest allows only letters, digits and underscores in test names, so the dots have to
    // go. Two libraries that differ only in a dot against an underscore would end up with the same
    // name.
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

// The result follows the order of built_plugins(), not of the table. A built name without a row is
// left out silently, and a build without plug-ins gives an empty vector.
std::vector<const expected_library*> built_libraries() {
    std::vector<const expected_library*> out;
    for (const std::string& name : built_plugins())
        for (const expected_library& lib : all_libraries())
            if (lib.name == name) out.push_back(&lib);
    return out;
}

}  // namespace plugin_expectations
