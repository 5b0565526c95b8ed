// qel-host demo: renders the demo graph, examples/demo.json, which the build
// embeds in the program (so the demo runs from any folder; copy the file to
// change it and run the copy with `qel-host run`).
//
// The fountain emitter sprays through the wind and size-noise modifiers
// into the sprite renderer (soft dots, additive); the metaballs surface
// parts and merges inside the disc's ring. Libraries that are not built are
// left out (with their connections), so the demo shows what exists; without
// the sprite renderer the particles are the host's plain squares.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/run_options.h"
#include "app/demo_graph.h"  // examples/demo.json, embedded by the build
#include "run/graph_runner.h"
#include "run/media_files.h"

namespace qel_host_app {

namespace {

// The demo graph without the modules of libraries that are not built; empty
// when none of them is.
std::string demo_graph_for(const qel_host::plugin_path& plugins, std::ostream& out) {
    nlohmann::ordered_json graph = nlohmann::ordered_json::parse(demo_graph_json);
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
    auto is_kept = [&](const std::string& ref) {
        return std::find(left_out.begin(), left_out.end(), ref.substr(0, ref.find('.'))) == left_out.end();
    };
    nlohmann::ordered_json connections = nlohmann::ordered_json::array();
    for (auto& c : graph["connections"])
        if (is_kept(c["from"]) && is_kept(c["to"])) connections.push_back(c);
    if (kept.empty()) return "";
    graph["modules"] = kept;
    graph["connections"] = connections;
    return graph.dump(2);
}

}  // namespace

int run_demo(std::vector<std::string> args) {
    option_reader reader(std::move(args));
    qel_host::graph_options options = read_graph_options(reader);
    options.media = &qel_host::media_file_writers();
    std::ostream discarded(nullptr);  // --quiet
    const std::string text = demo_graph_for(options.plugin_directory, options.quiet ? discarded : std::cout);
    if (text.empty()) {
        std::cerr << "qel-host: demo: no library of the demo is built in " << options.plugin_directory.text()
                  << " (build them with ./qel build, or name their folder with --plugins)\n";
        return qel_host::run_failed;
    }
    return qel_host::run_graph_text(text, "demo graph", "out/demo", options, std::cout, std::cerr);
}

}  // namespace qel_host_app
