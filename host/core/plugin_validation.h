// The checks a plug-in author runs before shipping a library, as
// `qel-host validate PLUGIN.so...` runs them.
//
// Read from the file, without loading it:
//   - it is a 64-bit x86-64 ELF shared object;
//   - it exports get_num_modules and create_new_module as functions, and no
//     other symbol (any other exported name can bind to the same name in
//     another library loaded into the host).
// Then, in child processes, so that a plug-in that crashes or hangs is
// reported and the next check still runs:
//   - the library loads and get_num_modules answers a count from 1 to
//     max_modules_per_library;
//   - per module index (one child each): create_new_module gives a module,
//     describe gives a module path and a component kind, both spec texts
//     parse, the declared parameters match the specs, every number input
//     has a finite default, and a short life runs without an exception:
//     declare, a few frames of compute (render_output too for render
//     modules) with the defaults, one frame with every number input set to
//     each hostile value (NaN, the infinities, the largest floats, -1, 0),
//     release_resources and destruction through the base part;
//   - no two modules share a module path.
// And the reference file beside it (<name>.reference.json), when there is
// one: that it is sound (core/library_reference.h), and that every module
// and parameter it describes is one the library declares. A wrong
// reference is a problem of the plug-in, as a wrong spec is; no reference is
// none.
//
// Each problem is one line that starts with the file's path. Every text in
// it that the plug-in or the user gave (the path, exception texts, names,
// what the plug-in printed) is escaped and cut (core/text.h), so no plug-in
// can end a line or write a line of its own.
//
// The children and what they may do are in core/plugin_validation_child.h:
// a child that ends without its report (exit(0) included) fails, the time
// limit is kept by this process, whatever the plug-in does with its
// signals, and the plug-in's own output is counted, not passed on.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/plugin_validation_child.h"

namespace qel_host {

// The limits of each child (core/plugin_validation_child.h), and what it runs.
struct validation_options : child_limits {
    // Frames of compute with the default inputs.
    int frames = 3;
    // Makes a GL context current in the child before a render module runs,
    // and keeps it for as long as the returned object lives. Without one,
    // render modules are only computed, not drawn.
    std::function<std::shared_ptr<void>()> make_draw_context;
};

// One line per problem; empty when the library passes every check.
std::vector<std::string> validate_plugin(const std::string& path, const validation_options& options);

// How the lines name a file: escaped, and cut only beyond any real path.
constexpr size_t longest_path_shown_whole = 4096;
constexpr size_t shown_bytes_of_long_path = 256;
std::string shown_file_path(const std::string& path);

// False in builds where memory_limit_mib is not applied.
bool memory_limit_applies();

}  // namespace qel_host
