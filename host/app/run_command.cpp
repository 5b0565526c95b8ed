// qel-host run GRAPH.json: loads a graph file, checks it against the
// libraries, and renders it frame by frame (or shows it in a window); the
// exit statuses are run/run_status.h's. `qel-host run --settings-markdown`
// prints the tables of the run settings and the statuses instead.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/graph_options.h"
#include "app/run_options.h"
#include "core/text.h"
#include "run/graph_runner.h"

namespace qel_host_app {

int run_run(std::vector<std::string> args) {
    if (args.size() == 1 && args.front() == "--settings-markdown") {
        std::cout << run_settings_markdown();
        return qel_host::run_ok;
    }
    if (args.empty() || args.front().rfind("--", 0) == 0)
        throw usage_error{"run needs a graph file: qel-host run GRAPH.json [options]"};
    const std::string path = args.front();
    const std::string shown_path = qel_host::shown_text(path, 0);
    args.erase(args.begin());
    option_reader reader(std::move(args));
    qel_host::graph_options options = read_graph_options(reader);  // usage errors before any file is read
    options.graph_directory = std::filesystem::path(path).parent_path().string();  // image paths start there
    options.graph_path = path;

    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        std::cerr << "qel-host: cannot read graph file " << shown_path << ": it is a folder\n";
        return qel_host::run_invalid;
    }
    // Only ordinary files of a sane size: a device or a pipe given as the
    // graph would otherwise be read without end.
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        std::cerr << "qel-host: cannot read graph file " << shown_path << ": it is not an ordinary file\n";
        return qel_host::run_invalid;
    }
    if (!ec && std::filesystem::exists(status) && std::filesystem::file_size(path, ec) > qel_host::max_graph_file_bytes) {
        std::cerr << "qel-host: cannot read graph file " << shown_path << ": it is larger than "
                  << qel_host::max_graph_file_bytes / (1024 * 1024) << " MiB\n";
        return qel_host::run_invalid;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "qel-host: cannot read graph file " << shown_path << "\n";
        return qel_host::run_invalid;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().find('\0') != std::string::npos) {
        std::cerr << "qel-host: " << shown_path << ": not valid JSON: the file holds a zero byte\n";
        return qel_host::run_invalid;
    }

    const std::string default_output = "out/" + std::filesystem::path(path).stem().string();
    return qel_host::run_graph_text(text.str(), path, default_output, options, std::cout, std::cerr);
}

}  // namespace qel_host_app
