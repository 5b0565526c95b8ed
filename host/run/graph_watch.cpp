/*
 * Follows a graph file through inotify while its graph runs. The frame loop calls apply(), which
 * drains the waiting events, waits for a quiet spell and then has the file read again. A reading
 * that passes every check either gives new numbers to the running modules or replaces the graph.
 * One that fails is reported and leaves the running graph alone.
 */
#include "run/graph_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/host_error.h"
#include "core/text.h"
#include "run/graph_command.h"
#include "run/graph_plan.h"
#include "run/input_ranges.h"
#include "run/texture_budget.h"

namespace qel_host {

graph_watch::graph_watch(std::string path, std::string graph_directory)
    : path_(std::move(path)), graph_directory_(std::move(graph_directory)) {
    const std::filesystem::path file(path_);
    name_ = file.filename().string();
    // A bare name such as "fountain.json" has no parent path, and inotify needs a folder to watch,
    // so the current one is named.
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) throw host_error(std::string("--watch: cannot watch files: ") + std::strerror(errno));
    constexpr uint32_t saves = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE;
    if (inotify_add_watch(fd_, folder.c_str(), saves) < 0) {
        // Kept before close(), which may change errno. The descriptor is closed by hand because
        // the destructor does not run for an object whose constructor throws.
        const int e = errno;
        ::close(fd_);
        throw host_error("--watch: cannot watch the folder " + shown_path(folder) + ": " + std::strerror(e));
    }
}

graph_watch::~graph_watch() { ::close(fd_); }

// Empties the queue even after a match: events left behind would be seen in a later frame and
// start the quiet spell again.
bool graph_watch::read_events() {
    bool ours = false;
    // Aligned because the bytes are read in place as inotify_event; the size leaves room for an
    // event with the longest file name.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) return ours;  // EAGAIN: nothing more now
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // An overflowed queue lost events: one of them may have been the file's.
            if ((event->len > 0 && name_ == event->name) || (event->mask & IN_Q_OVERFLOW)) ours = true;
            // Events vary in length: `len` counts the name with its padding, so this lands on the
            // next header.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

bool graph_watch::apply(live_run& run, std::ostream& err) {
    const auto now = std::chrono::steady_clock::now();
    if (read_events()) {
        pending_ = true;
        last_change_ = now;
    }
    // The spell counts from the frame that last saw an event. With events seen at 0.00 s and 0.06
    // s, a frame at 0.12 s still waits, and the first one from 0.16 s on reads the file.
    if (!pending_ || now - last_change_ < std::chrono::duration<double>(quiet_seconds)) return false;
    // Cleared before reading, so a file with problems is reported once and not again in each frame
    // until the next save.
    pending_ = false;
    return read_again(run, err);
}

namespace {

// The file's text, or a problem when it cannot be read as a graph file.
std::string read_graph_text(const std::string& path, problem_list& problems) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        problems.add("cannot read the graph file: it is not there or not an ordinary file");
        return "";
    }
    if (std::filesystem::file_size(path, ec) > max_graph_file_bytes) {
        problems.add("cannot read the graph file: it is larger than " +
                     std::to_string(max_graph_file_bytes / (1024 * 1024)) + " MiB");
        return "";
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) problems.add("cannot read the graph file");
    return text.str();
}

}  // namespace

// Returns true only when the running graph has changed, by new inputs or by replacement.
bool graph_watch::read_again(live_run& run, std::ostream& err) {
    problem_list problems;
    const std::string text = read_graph_text(path_, problems);
    graph_file file;
    graph_plan plan;
    texture_images images;
    // Each step uses what the earlier ones produced, so the first that finds a problem stops the
    // rest: a file that did not parse is never resolved, and one that did not resolve has no
    // counts to check.
    if (problems.empty()) file = parse_graph_file(text, problems);
    if (problems.empty()) plan = resolve_graph(file, run.plugins, problems);
    if (problems.empty()) check_counts(file, plan, run.request.max_count, problems);
    if (problems.empty()) images = read_texture_images(file, graph_directory_, problems);
    if (problems.empty()) check_texture_memory(file, images, run.request.texture_memory_mib, problems);
    if (problems.empty() && !file.exports.empty())
        problems.add("exports", "--watch may change the graph while it runs: exports need a run without --watch");
    const std::string shown = shown_path(path_);
    if (!problems.empty()) {
        report_problem_lines(problems, path_, err);
    } else {
        for (const std::vector<std::string>& warnings : {range_warnings(file, plan), never_read_warnings(file, plan)})
            for (const std::string& w : warnings) err << "qel-host: warning: " << shown << ": " << w << "\n";
        // The comparison is with the file the running graph holds. set_number_inputs stores the
        // new one there, so the next save is compared with the latest accepted state.
        if (same_modules_and_connections(run.graph->file, file)) {
            set_number_inputs(*run.graph, std::move(file));
            err << "qel-host: " << shown << ": inputs changed; the modules run on\n";
            return true;
        }
        // The new graph is started before the old one is released. When the start fails, replace()
        // has kept the old graph, and control falls through to the message below.
        if (run.replace(std::move(file), std::move(plan), std::move(images), err)) {
            err << "qel-host: " << shown << ": graph rebuilt from the saved file\n";
            return true;
        }
    }
    err << "qel-host: " << shown << ": the graph running goes on as it was\n";
    return false;
}

}  // namespace qel_host
