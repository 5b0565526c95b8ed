// qel-host run GRAPH.json: loads a graph file (or, for "-", the graph on
// standard input; options may come before or after it), checks it against
// the libraries, and renders it frame by frame (or shows it in a window);
// the exit statuses are run/run_status.h's. `qel-host run --settings-markdown`
// prints the tables of the run settings and the statuses instead.
//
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
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/command_line.h"
#include "app/demo_graph.h"  // examples/demo.json, embedded by the build
#include "app/run_options.h"
#include "core/text.h"
#include "run/graph_file.h"
#include "run/graph_runner.h"
#include "run/media_files.h"

namespace qel_host_app {

namespace {

namespace fs = std::filesystem;

using qel_host::max_graph_file_bytes;  // far beyond any hand-written or generated graph
// The graph file name that reads the graph from standard input.
constexpr const char* standard_input = "-";

// Reads `in` whole into `text`; false when it holds more than a graph file may.
bool read_bounded(std::istream& in, std::string& text) {
    char buffer[64 * 1024];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, size_t(in.gcount()));
        if (text.size() > max_graph_file_bytes) return false;
    }
    return true;
}

// Reads the graph at `path` (standard input for "-") into `text`; returns
// why it cannot, or "". Only ordinary files are read: a device or a pipe
// named as the graph would otherwise be read without end.
std::string read_graph(const std::string& path, std::string& text) {
    const std::string too_large = "it is larger than " + std::to_string(max_graph_file_bytes / (1024 * 1024)) + " MiB";
    if (path == standard_input) return read_bounded(std::cin, text) ? "" : too_large;
    std::error_code ec;
    if (fs::is_directory(path, ec)) return "it is a folder";
    const fs::file_status status = fs::status(path, ec);
    if (!ec && fs::exists(status) && !fs::is_regular_file(status)) return "it is not an ordinary file";
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return errno ? std::strerror(errno) : "it cannot be opened";
    if (!read_bounded(in, text)) return too_large;
    if (in.bad()) return "reading it failed";
    return "";
}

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

int run_run(std::vector<std::string> args) {
    if (args.size() == 1 && args.front() == "--settings-markdown") {
        std::cout << run_settings_markdown();
        return qel_host::run_ok;
    }
    option_reader reader(std::move(args));
    std::vector<std::string> positional;
    qel_host::graph_options options = read_graph_options(reader, &positional);  // usage errors before any file is read
    options.media = &qel_host::media_file_writers();
    // The graph file: the one argument that is not an option.
    if (positional.empty())
        throw usage_error{"run needs a graph file: qel-host run GRAPH.json [options] (- reads standard input)"};
    if (positional.size() > 1)
        throw usage_error{"run takes one graph file; " + qel_host::shown_path(positional[1], '\'') + " is a second"};
    const std::string path = positional.front();
    const bool from_stdin = path == standard_input;
    const std::string source = from_stdin ? "standard input" : path;
    if (!from_stdin) options.graph_directory = fs::path(path).parent_path().string();  // image paths start there
    if (!from_stdin) options.graph_path = path;  // what --watch reads again
    if (from_stdin && options.watch) {
        std::cerr << "qel-host: --watch reads the graph file again when it is saved, and standard input cannot be "
                     "read again: give the graph as a file\n";
        return qel_host::run_invalid;
    }

    std::string text;
    const std::string why = read_graph(path, text);
    if (!why.empty()) {
        std::cerr << "qel-host: cannot read graph file " << qel_host::shown_path(source) << ": " << why << "\n";
        return qel_host::run_invalid;
    }
    if (text.find('\0') != std::string::npos) {
        std::cerr << "qel-host: " << qel_host::shown_path(source) << ": not valid JSON: the file holds a zero byte\n";
        return qel_host::run_invalid;
    }
    const std::string default_output = "out/" + (from_stdin ? std::string("stdin") : fs::path(path).stem().string());
    return qel_host::run_graph_text(text, source, default_output, options, std::cout, std::cerr);
}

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
