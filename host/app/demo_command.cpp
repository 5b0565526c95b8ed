// qel-host demo: runs the modules of the built libraries through the host for
// a few frames and prints what each of them published.
//
// The shapes library is required; the metaballs and fountain libraries join
// in when they are in the plug-in directory (the fountain as emitter -> wind
// -> size noise).
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/command_line.h"
#include "app/commands.h"
#include "core/graph.h"
#include "core/parameter_values.h"

namespace qel_host_app {

namespace {

using namespace qel_host;

constexpr const char* shapes_library = "mesh.generators.shapes";
constexpr const char* blobs_library = "mesh.generators.blobs";
constexpr const char* fountain_library = "particlesystems.generators.fountain";
constexpr float demo_frame_delta = 1.0f / 60.0f;
constexpr long default_demo_frames = 3;
constexpr long max_demo_frames = 100000;

bool library_present(const std::string& directory, const char* name) {
    std::error_code ec;
    return std::filesystem::exists(directory + "/" + name + ".so", ec);
}

void add_all_modules(graph& g, const char* library) {
    const int count = g.library(library)->module_count();
    for (int index = 0; index < count; ++index) g.add_module(library, index);
}

void print_outputs(graph& g) {
    for (instance_id id = 0; id < g.size(); ++id) {
        module_instance& m = g.instance(id);
        std::cout << "  " << m.name();
        const auto& outputs = m.outputs().parameters;
        for (uint32_t i = 0; i < outputs.count; ++i)
            std::cout << "  " << to_string(outputs.data[i]->name) << " = "
                      << to_string(summarize_value(*outputs.data[i]));
        std::cout << "\n";
    }
}

}  // namespace

int run_demo(std::vector<std::string> args) {
    option_reader options(std::move(args));
    const std::string directory = options.value("--plugins").value_or(default_plugin_directory());
    const std::optional<std::string> out_directory = options.value("--out");
    const std::optional<std::string> frames_text = options.value("--frames");
    const std::optional<std::string> seed_text = options.value("--seed");
    options.finish();
    const long frames = frames_text ? parse_count("--frames", *frames_text, 1, max_demo_frames) : default_demo_frames;
    if (seed_text) std::srand(unsigned(parse_count("--seed", *seed_text, 0, 4294967295L)));

    graph g(directory);
    add_all_modules(g, shapes_library);
    if (library_present(directory, blobs_library)) add_all_modules(g, blobs_library);
    if (library_present(directory, fountain_library)) {
        const instance_id emitter = g.add_module(fountain_library, 0);
        const instance_id wind = g.add_module(fountain_library, 1);
        const instance_id noise = g.add_module(fountain_library, 2);
        g.connect(emitter, "particlesystem", wind, "in_particlesystem");
        g.connect(wind, "particlesystem", noise, "in_particlesystem");
        g.set_input(wind, "wind", {0.5f, 0.0f, 0.0f});
    }

    std::cout << "qel-host demo: " << g.size() << " modules from " << directory << ", " << frames
              << " frame" << (frames == 1 ? "" : "s") << " of " << format_float(demo_frame_delta) << "\n";
    for (long frame = 1; frame <= frames; ++frame) {
        g.run_frame(demo_frame_delta);
        std::cout << "frame " << frame << "\n";
        print_outputs(g);
    }
    if (out_directory)
        std::cout << "(nothing is drawn yet: no images were written to " << *out_directory << ")\n";
    g.release_all();
    return 0;
}

}  // namespace qel_host_app
