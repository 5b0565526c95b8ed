// Graph files: a graph of module instances and how to run it, as JSON.
//
//   {
//     "modules": [
//       {"name": "emitter", "library": "particlesystems.generators.fountain",
//        "module": "particlesystems;generators;fountain_emitter",
//        "inputs": {"num_particles": 400, "color": [1, 0.6, 0.2, 1]}},
//       {"name": "wind", "library": "particlesystems.generators.fountain",
//        "module": "particlesystems;modifiers;basic_wind_deformer", "inputs": {"wind": [0.4, 0, 0]}},
//       {"name": "disc", "library": "mesh.generators.shapes", "module": 3, "color": [0.9, 0.8, 0.3, 1]}
//     ],
//     "connections": [{"from": "emitter.particlesystem", "to": "wind.in_particlesystem"}],
//     "run": {"frames": 120, "rate": 60, "width": 512, "height": 512, "seed": 1,
//             "camera": {"target": [0, 0, 0], "distance": 4, "azimuth": 30, "elevation": 25, "fov": 45},
//             "output": "out/fountain", "background": [0.05, 0.05, 0.08], "blend": "additive",
//             "contact_sheet": 12}
//   }
//
// "module" is the module's identifier (its path, e.g. "mesh;particles;mesh_disc")
// or its index in the library. "inputs" gives number inputs their values: a
// number, or an array of 1, 3 or 4 numbers. Per module, "draw" (default true)
// says whether the host draws its mesh and particle outputs, "color" is the
// base colour of a mesh without vertex colours and "point_size" the size in
// pixels of a mesh without faces. Every key of "run" is optional; "rate"
// (frames per second) and "frame_delta" (seconds) are two ways to say one
// thing, so only one of them may be given.
//
// parse_graph_file checks everything that can be checked without loading a
// library: the JSON itself, keys, types, ranges and names. Each problem is
// one line that says where it is, e.g.
//   modules[1] "wind": inputs.wind: expected a number or an array of 1, 3 or 4 numbers
// What the libraries know (module identifiers, parameter names and types,
// connection types, cycles) is checked when the graph is resolved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "run/problem_list.h"
#include "render/blend_mode.h"
#include "render/camera.h"
#include "mesh.h"

namespace qel_host {

struct input_value {
    std::string name;
    std::vector<float> components;
};

struct file_module {
    std::string name;     // unique within the file
    std::string library;  // plain library name
    std::string identifier;  // module path, or empty when `index` is given
    int index = -1;
    std::vector<input_value> inputs;  // in file order
    bool draw = true;
    std::optional<color4> color;
    std::optional<float> point_size;
    std::string where;  // "modules[2] \"disc\"", for messages
};

// One end of a connection: "instance.parameter".
struct parameter_ref {
    std::string instance;
    std::string parameter;
    std::string text() const { return instance + "." + parameter; }
};

struct file_connection {
    parameter_ref from;
    parameter_ref to;
    std::string where;  // "connections[0]"
};

struct run_settings {
    int frames = 120;
    float frame_delta = 1.0f / 60.0f;
    int width = 512;
    int height = 512;
    uint32_t seed = 1;
    orbit_camera camera;
    std::string output;  // empty: chosen by the command
    color4 background{0.05, 0.05, 0.08, 1.0};
    blend_mode blend = blend_mode::additive;
    int contact_sheet_frames = 12;  // 0: no sheet
};

struct graph_file {
    std::vector<file_module> modules;
    std::vector<file_connection> connections;
    run_settings run;
};

// Limits of the run settings, so that a typo cannot ask for a billion frames.
constexpr int max_frames = 1000000;
constexpr int max_image_side = 8192;
constexpr int max_sheet_frames = 100;

// Parses `text`; every problem found is appended to `problems`, each naming
// where it is. The result is meaningful only when no problem was added.
graph_file parse_graph_file(const std::string& text, problem_list& problems);

// Problems of the run settings as a whole (the camera, the limits), checked
// once the command line has had its say: an option may mend the file.
std::vector<std::string> check_run_settings(const run_settings& run);

// The index in file.modules of the module named `name`, or
// file.modules.size() when no module has that name (a search: for a few
// names; module_names for many).
size_t index_of_module(const graph_file& file, const std::string& name);

// Every module name with its index in file.modules (the first, for a name
// given twice). The keys point into `file`.
std::unordered_map<std::string_view, size_t> module_names(const graph_file& file);

// "inputs.NAME" for messages; a name that is no parameter name is quoted.
std::string input_where(const std::string& name);

// "a.b" into its two names; false when it is not two plain names.
bool split_parameter_ref(const std::string& text, parameter_ref& ref);

}  // namespace qel_host
