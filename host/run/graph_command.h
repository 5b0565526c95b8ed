// What `run` and `demo` share: the options that override a graph file's run
// settings (run_settings_table.h lists them), the checks, and the run itself.
// The options' names, the usage text and the reading of the command line
// belong to the program (host/app).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/graph_file.h"
#include "run/graph_runner.h"

namespace qel_host {

// The command line of `run` and `demo`, as given (values still text).
struct graph_options {
    plugin_path plugin_directory;  // where the libraries are looked up: folders and files, in order
    std::string graph_directory;  // where the paths inside the graph file start; empty: the current folder
    std::vector<std::pair<std::string, std::string>> settings;  // option, value: options of run_settings_table.h
    bool stats = false;
    bool window = false;
    bool quiet = false;         // only problems are said
    bool sheet_labels = false;  // the contact sheet's tiles carry their frame numbers
    std::optional<std::string> export_mesh, export_particles, format, export_frame, export_frames, export_dir;
    bool skip_parked = false;  // particle exports leave out parked (size 0) particles
    bool weld = false;         // mesh exports merge their shared vertices
    std::optional<std::string> max_count;  // --max-count N: the most elements an input may set
    bool watch = false;       // --watch: the graph file read again when saved
    std::optional<std::string> osc, osc_address;  // --osc PORT, --osc-address ADDRESS
    std::string graph_path;   // the graph file, for --watch; empty: the text came from elsewhere (the demo)
    std::optional<std::string> texture_memory;  // --texture-memory MiB: the most the textures may take
    std::optional<std::string> video, animation;  // --video FILE, --animation FILE.webp
    const media_writers* media = nullptr;  // what writes them (run/media_files.h); null: a run without
};

// The run asked for: the file's settings with the options applied. Every
// problem that needs no library (option values, run settings, the output
// folder, exports) is added to `problems`.
run_request request_for(const graph_file& file, const graph_options& options, const std::string& default_output,
                        problem_list& problems);

// The problems, one line each: "qel-host: SOURCE: problem".
void report_problem_lines(const problem_list& problems, const std::string& source, std::ostream& err);

// Parses and checks `text` (`source` names it in messages), applies the
// options, resolves it against the plug-in directory and runs it; starts a
// private Xvfb when there is no display. `default_output` is the folder used
// when neither the file nor --out names one. Returns the exit status
// (run_status): run_invalid, with one line per problem on `err` and nothing
// written, when the file or an option is wrong.
int run_graph_text(const std::string& text, const std::string& source, const std::string& default_output,
                   const graph_options& options, std::ostream& out, std::ostream& err);

}  // namespace qel_host
