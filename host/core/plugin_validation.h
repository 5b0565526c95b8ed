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
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qel_host {

// The child processes, in which whatever the plug-in does ends. A child is
// trusted for nothing but its report:
//   - it succeeded only when it sent its final "done" record; a child that
//     ends in any other way, exit status 0 included, failed in the step it
//     last announced;
//   - it runs in a process group of its own, under the parent's clock: when
//     the time limit passes, or when the child has ended but something it
//     started still holds its pipes, the parent kills the whole group;
//   - its standard output and error go to pipes the parent reads (and
//     counts, keeping only the first line), never to the parent's own output;
//   - its address space is limited (RLIMIT_AS), except in builds with
//     AddressSanitizer, whose shadow memory alone reserves terabytes of it.

// What a child tells its parent, one line each: "P text" a problem,
// "S text" the step it starts, "I text" a fact the parent collects, and
// "D" once its checks are over.
class child_channel {
public:
    explicit child_channel(int fd) : fd_(fd) {}
    void problem(const std::string& text) { send('P', text); }
    void step(const std::string& text) {
        step_ = text;
        send('S', text);
    }
    const std::string& current_step() const { return step_; }
    void fact(const std::string& text) { send('I', text); }
    void done() { send('D', ""); }

private:
    void send(char kind, std::string text);
    int fd_;
    std::string step_;
};

struct child_limits {
    // A child that runs longer than this is stopped, with every process it
    // started, and reported.
    int time_limit_seconds = 30;
    // Each child's address space, in MiB (0: no limit). A module that asks
    // for more meets an allocation failure (std::bad_alloc). Not applied in
    // AddressSanitizer builds (memory_limit_applies() says so), whose shadow
    // memory reserves far more address space than any limit would allow.
    int memory_limit_mib = 4096;
};

struct child_outcome {
    std::vector<std::string> problems;
    std::vector<std::string> facts;
    std::string last_step;
    // How the child ended when it did not finish: "crashed (signal 11, ...)",
    // "ended the process (exit status 0)", "did not finish within 30 s".
    std::string death;
    // What the child printed, one line per stream it wrote to:
    // "printed 12 bytes on its standard output (first line: 'hello')".
    std::vector<std::string> output;
    // Set when a process the child started outlived it (and was killed).
    bool left_a_process = false;
};

// Runs `body` in a child process under `limits` and tells what happened.
// An exception leaving `body` is one problem.
child_outcome run_in_child(const child_limits& limits, const std::function<void(child_channel&)>& body);

// The symbols a shared object offers to the dynamic loader, read from the
// file itself (its .dynsym section), without loading it.
//
// Only 64-bit little-endian ELF files are read, the one kind of plug-in this
// host loads. A symbol counts as exported when it is defined in the file
// (not undefined, not absolute-zero), has global or weak binding and default
// or protected visibility: such a name can bind to the same name of another
// library or of the program.
//
// Only what the table needs is read: the ELF header (a file whose first
// bytes are not an ELF header is refused after them), the section headers,
// the dynamic symbol table and its string table. Nothing but a regular file
// is opened for reading.

struct exported_symbol {
    std::string name;
    bool is_function = false;
};

struct elf_exports {
    std::string problem;  // set when the file is not a readable 64-bit shared object; the rest is empty then
    std::vector<exported_symbol> symbols;  // in table order
};

elf_exports read_exported_symbols(const std::string& path);

// The limits of each child (above), and what it runs.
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

// False in builds where memory_limit_mib is not applied.
bool memory_limit_applies();

}  // namespace qel_host
