// --watch: the graph file read again when it is saved, while the graph runs.
//
//   graph_watch watch("examples/fountain.json", "examples");  // throws host_error
//   ... before each frame: watch.apply(run, err) ...
//
// The watch asks inotify about the file's folder, not the file
// itself, so that both ways editors save are seen: writing the file in
// place, and writing a temporary file and renaming it over the graph (which
// replaces the file a watch on it would follow). Events for other names in
// the folder are dropped. A save is taken once it has settled: no event
// for quiet_seconds, so a burst of writes is read once and a half-written
// file is not. Checking costs one read() of a non-blocking descriptor.
//
// It reads a settled file as `run` does: parsed, resolved against
// the libraries, the counts and the PNG files it names checked. Then:
// - problems: each on one line, as `run` prints them; the graph running goes on;
// - the same modules, libraries and connections: the number inputs are given
//   to the running modules, which keep their state (particles, positions);
// - anything else: the new graph is started (live_graph.h) and replaces the
//   running one; the old one is released.
// The run settings of the file ("run") stay those the run started with.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>

#include "run/live_graph.h"

namespace qel_host {

class graph_watch : public between_frames {
public:
    static constexpr double quiet_seconds = 0.1;

    // Watches the folder of `path`; throws host_error when it cannot.
    // `graph_directory`: where the paths inside the file start (the file's folder).
    graph_watch(std::string path, std::string graph_directory);
    ~graph_watch() override;
    graph_watch(const graph_watch&) = delete;
    graph_watch& operator=(const graph_watch&) = delete;

    // Reads the file again once a change to it has settled.
    bool apply(live_run& run, std::ostream& err) override;

private:
    bool read_events();  // true when one of them was the file's
    bool read_again(live_run& run, std::ostream& err);

    std::string path_;
    std::string graph_directory_;
    std::string name_;  // the file's name in its folder
    int fd_ = -1;
    bool pending_ = false;  // a change not settled yet
    std::chrono::steady_clock::time_point last_change_;
};

}  // namespace qel_host
