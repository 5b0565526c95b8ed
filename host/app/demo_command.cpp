// qel-host demo: renders the built-in demo graph, no file needed.
//
// The fountain emitter sprays through the wind and size-noise modifiers; the
// metaballs surface turns inside the disc's ring. Libraries that are not
// built are left out (with their connections), so the demo shows what
// exists. Particle systems that no renderer consumes are drawn by the host
// as camera-facing squares.
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/graph_options.h"
#include "run/graph_runner.h"

namespace qel_host_app {

namespace {

// Four seconds at 30 frames per second, at 512x512.
constexpr const char* demo_graph = R"json({
  "modules": [
    {"name": "emitter", "library": "particlesystems.generators.fountain",
     "module": "particlesystems;generators;fountain_emitter",
     "inputs": {"num_particles": 1500, "emitter_position": [0, 0.2, 0],
                "speed_x": 1.6, "speed_y": 1.6, "speed_z": 1.6,
                "particle_size_base": 0.1, "particle_size_random_weight": 0.04,
                "color": [1.0, 0.55, 0.2, 0.9],
                "particle_lifetime_base": 1.6, "particle_lifetime_random_weight": 0.8}},
    {"name": "wind", "library": "particlesystems.generators.fountain",
     "module": "particlesystems;modifiers;basic_wind_deformer", "inputs": {"wind": [0.5, 0.6, 0.0]}},
    {"name": "size_noise", "library": "particlesystems.generators.fountain",
     "module": "particlesystems;modifiers;size_noise", "inputs": {"strength": 2}},
    {"name": "blobs", "library": "mesh.generators.blobs", "module": "mesh;solid;metaballs",
     "color": [0.45, 0.7, 1.0, 1.0]},
    {"name": "disc", "library": "mesh.generators.shapes", "module": "mesh;particles;mesh_disc",
     "inputs": {"num_segments": 64}}
  ],
  "connections": [
    {"from": "emitter.particlesystem", "to": "wind.in_particlesystem"},
    {"from": "wind.particlesystem", "to": "size_noise.in_particlesystem"}
  ],
  "run": {"frames": 120, "rate": 30, "width": 512, "height": 512, "seed": 1,
          "camera": {"target": [0, 0.1, 0], "distance": 4.6, "azimuth": 30, "elevation": 28, "fov": 45},
          "background": [0.04, 0.04, 0.07], "blend": "additive", "contact_sheet": 12}
})json";

// The demo graph without the modules of libraries that are not built; empty
// when none of them is.
std::string demo_graph_for(const qel_host::plugin_path& plugins, std::ostream& out) {
    nlohmann::ordered_json graph = nlohmann::ordered_json::parse(demo_graph);
    nlohmann::ordered_json kept = nlohmann::ordered_json::array();
    std::vector<std::string> left_out;
    for (auto& m : graph["modules"]) {
        const std::string library = m["library"];
        if (plugins.locate(library)) {
            kept.push_back(m);
        } else {
            left_out.push_back(m["name"]);
            out << "demo: " << library << " is not built; leaving out \"" << m["name"].get<std::string>() << "\"\n";
        }
    }
    auto names = [&](const std::string& ref) {
        const std::string instance = ref.substr(0, ref.find('.'));
        for (const std::string& n : left_out)
            if (n == instance) return false;
        return true;
    };
    nlohmann::ordered_json connections = nlohmann::ordered_json::array();
    for (auto& c : graph["connections"])
        if (names(c["from"]) && names(c["to"])) connections.push_back(c);
    if (kept.empty()) return "";
    graph["modules"] = kept;
    graph["connections"] = connections;
    return graph.dump(2);
}

}  // namespace

int run_demo(std::vector<std::string> args) {
    option_reader reader(std::move(args));
    const qel_host::graph_options options = read_graph_options(reader);
    const std::string text = demo_graph_for(options.plugin_directory, std::cout);
    if (text.empty()) {
        std::cerr << "qel-host: demo: no library of the demo is built in " << options.plugin_directory.text()
                  << " (build them with ./qel build, or name their folder with --plugins)\n";
        return qel_host::run_failed;
    }
    return qel_host::run_graph_text(text, "demo graph", "out/demo", options, std::cout, std::cerr);
}

}  // namespace qel_host_app
