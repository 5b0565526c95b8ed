// qel-host run GRAPH.json: loads a graph file, checks it against the
// libraries, and renders it frame by frame (or shows it in a window).
//
// Exit status: 0 done; 1 the host could not go on (display, files);
// 2 the graph file or the command line is wrong, with one line per problem
// and nothing written; 3 a module threw, with the frames before it kept.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/graph_options.h"
#include "graph_runner.h"

namespace qel_host_app {

int run_run(std::vector<std::string> args) {
    if (args.empty() || args.front().rfind("--", 0) == 0)
        throw usage_error{"run needs a graph file: qel-host run GRAPH.json [options]"};
    const std::string path = args.front();
    args.erase(args.begin());
    option_reader reader(std::move(args));
    const qel_host::graph_options options = read_graph_options(reader);  // usage errors before any file is read

    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        std::cerr << "qel-host: cannot read graph file " << path << ": it is a folder\n";
        return qel_host::run_invalid;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "qel-host: cannot read graph file " << path << "\n";
        return qel_host::run_invalid;
    }
    std::ostringstream text;
    text << in.rdbuf();

    const std::string default_output = "out/" + std::filesystem::path(path).stem().string();
    return qel_host::run_graph_text(text.str(), path, default_output, options, std::cout, std::cerr);
}

}  // namespace qel_host_app
