// The child processes in which `qel-host validate` runs a plug-in's code
// (core/plugin_validation.h), so that whatever the plug-in does ends there.
//
// A child is trusted for nothing but its report:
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
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qel_host {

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

}  // namespace qel_host
