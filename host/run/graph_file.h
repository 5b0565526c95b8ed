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
//             "samples": 4, "contact_sheet": 12}
//   }
//
// "module" is the module's identifier (its path, e.g. "mesh;particles;mesh_disc")
// or its index in the library. "inputs" gives number inputs their values: a
// number, or an array of 1, 3 or 4 numbers; and texture inputs theirs: an
// object {"sprite": "soft_dot"} (a sprite the host draws in memory) or
// {"image": "textures/spark.png"} (a PNG file, the path relative to the graph
// file's folder) or {"render": {...}} (drawn by the graph itself each frame,
// see render_pass_settings). A texture input given nothing and fed by no
// connection gets the soft dot. Per module, "draw" says whether the host
// draws its mesh, particle and render outputs in the frame (default true;
// false for a module that a render texture draws, unless "draw" is given
// as true), "color" is the base colour of a mesh without vertex colours (and
// tints, multiplying, the colours of one with them) and "point_size" the size
// in pixels of a mesh without faces. Every key of "run" is optional; what
// each sets, its range and its default are in run_settings_table.h.
//
// parse_graph_file checks everything that can be checked without loading a
// library: the JSON itself, keys, types, ranges and names. Each problem is
// one line that says where it is, e.g.
//   modules[1] "wind": inputs.wind: expected a number or an array of 1, 3 or 4 numbers
// What the libraries know (module identifiers, parameter names and types,
// connection types, cycles) is checked when the graph is resolved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/run_settings_table.h"
#include "core/blend_mode.h"
#include "core/camera.h"
#include "mesh.h"

namespace qel_host {

// The problems found in a graph file and its options, kept for printing.
//
// Every problem is counted, but a file of a few megabytes can hold a million
// of them: only the first max_per_part of each part of the file (a module, a
// connection, the run settings) and the first max_kept in all are kept, and
// the lines say how many more there were. Each line is one line already
// (user text in it goes through in_quotes).
class problem_list {
public:
    static constexpr size_t max_per_part = 8;
    static constexpr size_t max_kept = 40;

    // A problem of the file as a whole, or of the options.
    void add(std::string line) { add_to("", std::move(line)); }
    // A problem of `part` (e.g. the `where` of a module, "modules[2] \"disc\"").
    void add_to(const std::string& part, std::string line);
    // A problem of the part `where`, as "where: what" ("what" alone for "").
    void add(const std::string& where, const std::string& what) {
        add_to(where, where.empty() ? what : where + ": " + what);
    }
    void add_all(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) add(line);
    }

    size_t count() const { return count_; }
    bool empty() const { return count_ == 0; }

    // The kept problems in the order found; after the kept ones of a part that
    // had more, a line saying how many, and at the end a line for the rest.
    std::vector<std::string> lines() const;

private:
    struct kept_line {
        std::string text;
        const std::string* more_of = nullptr;  // a note: the part whose problems went beyond max_per_part
    };
    std::vector<kept_line> kept_;
    struct part_count {
        size_t found = 0;
        bool noted = false;  // its note is kept: the note counts what it did not keep
    };
    std::map<std::string, part_count> per_part_;
    size_t count_ = 0;
    size_t dropped_ = 0;  // neither kept nor counted in a kept note
};

// A texture the graph draws itself:
//   {"render": {"size": [256, 256], "draw": ["blobs"], "clear": [0, 0, 0, 0],
//               "camera": {"target": [0, 0, 0], "distance": 2.4, "azimuth": 35, "elevation": 25, "fov": 45}}}
// Each frame, after every module has computed and before the frame is drawn,
// the outputs of the modules named in "draw" (meshes, render outputs,
// particle systems no module consumes) are drawn as the frame would draw
// them, seen through "camera", into the texture's render target, cleared to
// "clear" first. Only "draw" is required; the size must be powers of two
// (the texture is then GL_TEXTURE_2D, read with coordinates 0 to 1).
struct render_pass_settings {
    int width = 256;
    int height = 256;
    std::vector<std::string> draw;  // instance names, as written
    orbit_camera camera;
    color4 clear{0.0, 0.0, 0.0, 0.0};
};

// Where the value of a texture input comes from. The host makes every
// texture itself once its GL context exists: a built-in sprite drawn in
// memory, a PNG file read and uploaded, or a render target the graph draws
// into.
struct texture_source {
    enum class kind { sprite, image, render };
    kind what = kind::sprite;
    std::string name;  // sprite: its name (builtin_sprites); image: the path as written; render: empty
    render_pass_settings render;  // kind::render only
};

// Sides of a render texture: powers of two up to this.
constexpr int max_render_texture_side = 4096;

// The largest graph file read: far beyond any hand-written or generated graph.
constexpr std::uintmax_t max_graph_file_bytes = 16u * 1024 * 1024;

// The built-in sprites, by the name a graph file gives them.
constexpr const char* builtin_sprites[] = {"soft_dot"};

struct input_value {
    std::string name;
    std::vector<float> components;         // a number input's value
    std::optional<texture_source> texture; // a texture input's value (components empty)
};

struct file_module {
    std::string name;     // unique within the file
    std::string library;  // plain library name
    std::string identifier;  // module path, or empty when `index` is given
    int index = -1;
    std::vector<input_value> inputs;  // in file order
    bool draw = true;
    bool draw_given = false;  // "draw" written in the file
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

// The settings of a run; their keys, options, ranges and the defaults below
// are described in run_settings_table.h.
struct run_settings {
    int frames = 120;
    int pre_roll_frames = 0;  // computed (not drawn, not written) before the first frame
    float frame_delta = 1.0f / 60.0f;
    int width = 512;
    int height = 512;
    uint32_t seed = 1;
    orbit_camera camera;
    std::string output;  // empty: chosen by the command
    color4 background{0.05, 0.05, 0.08, 1.0};
    blend_mode blend = blend_mode::additive;
    int samples = 1;  // per pixel; 1: no multisampled framebuffer at all
    int contact_sheet_frames = 12;  // 0: no sheet
};

// An export of a mesh or particle-system output, frame by frame: asked for
// by --export-mesh or --export-particles with their options, or by the file,
// as they ask on the command line:
//   "exports": [{"mesh": "blobs.mesh", "format": "ply", "frames": [0, 119], "weld": true},
//               {"particles": "emitter.particlesystem", "frame": 10, "skip_parked": true}]
struct export_request {
    enum class kind { mesh, particles };
    kind what = kind::mesh;
    parameter_ref output;
    std::string format;  // "obj" or "ply" for meshes, "csv" or "ply" for particles
    int first_frame = -1;  // 0-based, the frames first_frame..last_frame; -1: the last frame
    int last_frame = -1;
    bool skip_parked = false;  // particles: leave out those of size 0
    bool weld = false;         // meshes: shared vertices merged
    std::string from_file;     // "exports[0]" for one the graph file asks for; empty: the command line's

    int first(int frame_count) const { return first_frame < 0 ? frame_count - 1 : first_frame; }
    int last(int frame_count) const { return last_frame < 0 ? frame_count - 1 : last_frame; }
    bool exports_at(int frame, int frame_count) const { return frame >= first(frame_count) && frame <= last(frame_count); }
};

struct graph_file {
    std::vector<file_module> modules;
    std::vector<file_connection> connections;
    run_settings run;
    std::vector<export_request> exports;
};

// Parses `text`; every problem found is appended to `problems`, each naming
// where it is. The result is meaningful only when no problem was added.
graph_file parse_graph_file(const std::string& text, problem_list& problems);

// Problems of the run settings' ranges (run_settings_table.h), checked once
// the command line has had its say: an option may mend the file. Each is
// named by where the value came from: the last option of `given` that set
// it, otherwise its place in the file ("run", "run.camera").
std::vector<std::string> check_run_settings(const run_settings& run,
                                            const std::vector<std::pair<std::string, std::string>>& given = {});

// "inputs.NAME" for messages; a name that is no parameter name is quoted.
std::string input_where(const std::string& name);

// "a.b" into its two names; false when it is not two plain names.
bool split_parameter_ref(const std::string& text, parameter_ref& ref);

}  // namespace qel_host
