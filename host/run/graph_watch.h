// --watch: the graph file read again when it is saved, while the graph runs.
//
//   graph_watch watch("examples/fountain.json", "examples");  // throws host_error
//   ... before each frame: watch.apply(run, err) ...
//
// file_change_watch asks inotify about the file's folder, not the file
// itself, so that both ways editors save are seen: writing the file in
// place, and writing a temporary file and renaming it over the graph (which
// replaces the file a watch on it would follow). Events for other names in
// the folder are dropped. A save is taken once it has settled: no event
// for quiet_seconds, so a burst of writes is read once and a half-written
// file is not. Checking costs one read() of a non-blocking descriptor.
//
// graph_watch reads a settled file as `run` does: parsed, resolved against
// the libraries, the counts and the PNG files it names checked. Then:
// - problems: each on one line, as `run` prints them; the graph running goes on;
// - the same modules, libraries and connections: the number inputs are given
//   to the running modules, which keep their state (particles, positions);
// - anything else: the new graph is started (live_graph.h) and replaces the
//   running one; the old one is released.
// The run settings of the file ("run") stay those the run started with.
#pragma once

#include <iosfwd>
#include <string>

#include "run/live_graph.h"

namespace qel_host {

class file_change_watch {
public:
    static constexpr double quiet_seconds = 0.1;

    // Watches the folder of `path`; throws host_error when it cannot.
    explicit file_change_watch(const std::string& path);
    ~file_change_watch();
    file_change_watch(const file_change_watch&) = delete;
    file_change_watch& operator=(const file_change_watch&) = delete;

    // True once, when changes to the file have come and then none for
    // quiet_seconds up to `now` (seconds on a steady clock).
    bool settled_change(double now);

private:
    bool read_events();  // true when one of them was the file's

    int fd_ = -1;
    std::string name_;
    bool pending_ = false;
    double last_change_ = 0.0;
};

class graph_watch : public between_frames {
public:
    // `graph_directory`: where the paths inside the file start (the file's folder).
    graph_watch(std::string path, std::string graph_directory);

    bool apply(live_run& run, std::ostream& err) override;

private:
    bool read_again(live_run& run, std::ostream& err);

    std::string path_;
    std::string graph_directory_;
    file_change_watch watch_;
};

}  // namespace qel_host
