// What `run` and `demo` share: the options that override a graph file's run
// settings, the checks, and the run itself.
//
//   --plugins DIR   --out DIR   --frames N   --rate FPS | --frame-delta S
//   --size WxH      --seed N    --distance D --azimuth DEG --elevation DEG
//   --fov DEG       --target X,Y,Z           --blend additive|alpha
//   --sheet N       --stats     --window
//   --export-mesh INSTANCE.OUTPUT  --export-particles INSTANCE.OUTPUT
//   --format obj|ply|csv           --export-frame N   --export-dir DIR   --skip-parked
//   --max-count N
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/graph_file.h"
#include "run/graph_runner.h"

namespace qel_host {

// Names of the options that take a value and override a run setting.
extern const char* const run_setting_options[13];

// The command line of `run` and `demo`, as given (values still text).
struct graph_options {
    plugin_path plugin_directory;  // where the libraries are looked up: folders and files, in order
    std::string graph_directory;  // where the paths inside the graph file start; empty: the current folder
    std::vector<std::pair<std::string, std::string>> settings;  // option, value, in run_setting_options
    bool stats = false;
    bool window = false;
    std::optional<std::string> export_mesh, export_particles, format, export_frame, export_dir;
    bool skip_parked = false;  // particle exports leave out parked (size 0) particles
    std::optional<std::string> max_count;  // --max-count N: the most elements an input may set
};

// The run asked for: the file's settings with the options applied. Every
// problem that needs no library (option values, run settings, the output
// folder, exports) is added to `problems`.
run_request request_for(const graph_file& file, const graph_options& options, const std::string& default_output,
                        problem_list& problems);

// Parses and checks `text` (`source` names it in messages), applies the
// options, resolves it against the plug-in directory and runs it; starts a
// private Xvfb when there is no display. `default_output` is the folder used
// when neither the file nor --out names one. Returns the exit status
// (run_status): run_invalid, with one line per problem on `err` and nothing
// written, when the file or an option is wrong.
int run_graph_text(const std::string& text, const std::string& source, const std::string& default_output,
                   const graph_options& options, std::ostream& out, std::ostream& err);

}  // namespace qel_host
