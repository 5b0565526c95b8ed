// Fuzz target: the command-line options of `qel-host run` and `demo`.
//
// The input is a command line, one argument per line. The options are read
// as the program reads them and applied to a small graph file; a usage error
// or a problem line is the only way to refuse them. Options that are taken
// must leave run settings that pass their own check, and every problem line
// must be one printable line. Nothing is loaded or run (the output folder
// is only looked at).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run_options.h"
#include "core/host_error.h"
#include "run/graph_command.h"
#include "run/graph_file.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

constexpr const char* small_graph = R"({
  "modules": [{"name": "disc", "library": "mesh.generators.shapes", "module": 3},
              {"name": "emitter", "library": "particlesystems.generators.fountain", "module": 0}],
  "run": {"frames": 4}
})";

std::vector<std::string> arguments(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') args.emplace_back();
        else args.back() += char(data[i]);
    }
    return args;
}

void require_printable(const std::string& line) {
    require(line.size() < 4096);
    for (char c : line) require(c >= 0x20 && c < 0x7f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qel_host::problem_list problems;
    static const qel_host::graph_file file = [] {
        qel_host::problem_list none;
        qel_host::graph_file f = qel_host::parse_graph_file(small_graph, none);
        require(none.empty());
        return f;
    }();
    qel_host::graph_options options;
    try {
        qel_host_app::option_reader reader(arguments(data, size));
        options = qel_host_app::read_graph_options(reader);
    } catch (const qel_host_app::usage_error& e) {
        require_printable(e.message);
        return 0;
    } catch (const qel_host::host_error& e) {  // a --plugins place that is not there
        require_printable(e.what());
        return 0;
    }
    const qel_host::run_request request = qel_host::request_for(file, options, "out/fuzz", problems);
    if (!problems.empty()) {
        for (const std::string& line : problems.lines()) require_printable(line);
        return 0;
    }
    require(qel_host::check_run_settings(request.run).empty());
    require(qel_host::check_run_options(request).empty());
    require(!request.output_directory.empty());
    return 0;
}
