// The run settings and exit statuses as the program tells of them: the
// usage text of `run` and `demo` and the tables of examples/README.md
// (`qel-host run --settings-markdown`, checked to be current by a test),
// all made from run/run_settings_table.h and run/run_status.h; and the
// reading of the options of `run` and `demo` off the command line.
#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "core/text.h"
#include "run/graph_command.h"
#include "run/run_settings.h"

// The options of `run` and `demo` beside the run settings: the one list the
// command line is read with (read_graph_options below) and the usage text made.
//
//   X(heading, field, option, value, kind, help)
//
// `heading` starts a part of the usage text ("" for none); `field` is the
// member of qel_host::graph_options the option goes to; `kind` is `flag`
// (given or not), `text` (its value, as given: the run checks it; given
// twice, the last counts) or `once` (a text that may not be repeated: a
// second export would otherwise replace the first unseen). The
// plug-in path's --plugins is read on its own, before the others.
#define QEL_RUN_OPTIONS(X)                                                                                         \
    X("", stats, "--stats", "", flag, "time each module, the drawing and the image output per frame")              \
    X("", window, "--window", "", flag,                                                                            \
      "show the graph live in a window (needs an X display) instead of writing files, paced by the rate; left "    \
      "drag orbits, right drag or the wheel zooms, the keys below pause, step, save and reset")                    \
    X("", quiet, "--quiet", "", flag,                                                                              \
      "print nothing but problems: no progress line, no summary (a --stats table still, when asked for)")          \
    X("", sheet_labels, "--sheet-labels", "", flag, "write each frame's number into its tile of the contact sheet") \
    X("live use:", watch, "--watch", "", flag,                                                                     \
      "read the graph file again whenever it is saved: new input values go to the running modules, which keep "    \
      "their state; other changes build the new graph and put it in place between two frames; a file with "        \
      "problems keeps the graph running. Frames into files then come at the rate, as in the window")               \
    X("", osc, "--osc", "PORT", text,                                                                              \
      "take OSC messages over UDP on PORT (0: one the system chooses, said on standard error): /INSTANCE/INPUT "   \
      "with the input's numbers sets it from the next frame on; /qel/pause, /qel/resume, and /qel/frame "          \
      "(answered with the frame number). Frames into files then come at the rate")                                 \
    X("", osc_address, "--osc-address", "ADDRESS", text,                                                           \
      "the address --osc listens on (default 127.0.0.1, this machine only; 0.0.0.0 is every network)")             \
    X("exports (a file per frame exported, beside the frames unless --export-dir says otherwise):",                \
      export_mesh,                                                                                                 \
      "--export-mesh", "INSTANCE.OUTPUT", once,                                                                    \
      "a mesh output, named as the graph names it: blobs.mesh is the output \"mesh\" of the module named "         \
      "\"blobs\" (not a file name)")                                                                               \
    X("", export_particles, "--export-particles", "INSTANCE.OUTPUT", once,                                         \
      "a particle-system output, e.g. emitter.particlesystem")                                                     \
    X("", format, "--format", "obj|ply|csv", text,                                                                 \
      "obj or ply for a mesh (default obj), csv or ply for particles (default csv)")                               \
    X("", export_frame, "--export-frame", "N", text, "the frame to export (0-based; default the last)")           \
    X("", export_frames, "--export-frames", "A:B", text,                                                           \
      "export every frame from A to B (0-based, both included), one file each: a sequence 3-D tools load")         \
    X("", export_dir, "--export-dir", "DIR", text,                                                                 \
      "where export files go; they are named INSTANCE.OUTPUT.frame_NNNN.FORMAT")                                   \
    X("", weld, "--weld", "", flag,                                                                                \
      "write meshes with shared vertices merged (equal in position to a millionth of the mesh, normal, colour "    \
      "and texture coordinates)")                                                                                  \
    X("", skip_parked, "--skip-parked", "", flag, "leave out particles of size 0 (parked: never born yet)")        \
    X("videos (beside the PNG frames, at the run's rate; not with --window):", video, "--video", "FILE", text,    \
      "write the frames as a video too: .mp4, .mov or .mkv (H.264), .webm (VP9); written as the run goes, so "     \
      "that a run stopped early, even killed, leaves a file that plays")                                          \
    X("", animation, "--animation", "FILE.webp", text,                                                              \
      "write the frames as a looping animated WebP too, scaled down to 256 pixels wide (a preview for a README "   \
      "or a web page), written when the run ends, early or not")                                                   \
    X("limits:", max_count, "--max-count", "N", text,                                                              \
      "the most elements (particles, rays, points) an input may ask for; a graph asking for more is refused "      \
      "before it runs (default 20000)")                                                                           \
    X("", texture_memory, "--texture-memory", "MiB", text,                                                        \
      "the most memory the graph's render textures and images may take, estimated before the run; a graph "       \
      "asking for more is refused (default 4096)")

namespace qel_host_app {

// One entry per option that sets a run setting: the option and its value,
// then what it sets and its default, wrapped under a column.
std::string run_settings_usage();

// The lines of QEL_RUN_OPTIONS, each part under its heading, then the window's keys.
std::string run_options_usage();

// "exit status of run and demo:" and one line per status.
std::string run_status_usage();

// The settings table (key, option, type, range, default, what it sets) and
// the exit statuses' table, in Markdown.
std::string run_settings_markdown();

inline bool take_flag(option_reader& options, const char* option) { return options.flag(option); }
inline std::optional<std::string> take_text(option_reader& options, const char* option) {
    return options.value(option);
}
inline std::optional<std::string> take_once(option_reader& options, const char* option) {
    const std::vector<std::string> given = options.values(option);
    if (given.size() > 1)
        throw usage_error{std::string(option) + " is given " + std::to_string(given.size()) +
                          " times: a run makes one export of each kind; give it once"};
    return given.empty() ? std::nullopt : std::optional<std::string>(given.front());
}

// Takes every graph option out of `options`, wherever it stands. What is
// left is refused, unless `positional` is given: then the arguments that are
// not options (a graph file, "-") go there, in order, and one that looks like
// an option is refused.
inline qel_host::graph_options read_graph_options(option_reader& options,
                                                  std::vector<std::string>* positional = nullptr) {
    qel_host::graph_options g;
    const std::vector<std::string> plugins = options.values("--plugins");
    for (const std::string& name : qel_host::setting_options())  // run_settings_table.h
        if (auto v = options.value(name)) g.settings.emplace_back(name, *v);
#define QEL_TAKE_RUN_OPTION(heading, field, option, value, kind, help) g.field = take_##kind(options, option);
    QEL_RUN_OPTIONS(QEL_TAKE_RUN_OPTION)  // above
#undef QEL_TAKE_RUN_OPTION
    if (!positional) {
        options.finish();
    } else {
        for (std::string& arg : options.take_remaining()) {
            if (arg.size() > 1 && arg[0] == '-') throw usage_error{"unknown argument " + qel_host::in_quotes(arg)};
            positional->push_back(std::move(arg));
        }
    }
    g.plugin_directory = plugin_search_path(plugins, std::cerr);  // after the usage checks
    return g;
}

}  // namespace qel_host_app
