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
// Each problem is one line that starts with the file's path.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qel_host {

struct validation_options {
    // A child that runs longer than this is stopped and reported.
    int time_limit_seconds = 30;
    // Frames of compute with the default inputs.
    int frames = 3;
    // Makes a GL context current in the child before a render module runs,
    // and keeps it for as long as the returned object lives. Without one,
    // render modules are only computed, not drawn.
    std::function<std::shared_ptr<void>()> make_draw_context;
};

// One line per problem; empty when the library passes every check.
std::vector<std::string> validate_plugin(const std::string& path, const validation_options& options);

}  // namespace qel_host
