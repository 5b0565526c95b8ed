#include "core/plugin_validation.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "core/module_instance.h"
#include "core/text.h"

#if defined(__SANITIZE_ADDRESS__)
#define QEL_VALIDATION_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_VALIDATION_UNDER_ASAN 1
#endif
#endif
#ifndef QEL_VALIDATION_UNDER_ASAN
#define QEL_VALIDATION_UNDER_ASAN 0
#endif

namespace qel_host {

namespace {

// The report a child can send; more is read and dropped, so that a child
// writing without end cannot fill the parent's memory.
constexpr size_t longest_report = size_t(1) << 20;
// How often the parent looks whether the child has ended, when the system
// cannot tell it (no pidfd): its pipes may stay open after it (a process it
// started holds them), or close long before it.
constexpr int exit_check_interval_ms = 20;

enum stream_index { report_stream, output_stream, error_stream, stream_count };

// What the parent keeps of one of the child's pipes.
struct captured_stream {
    int fd = -1;
    bool open = true;
    size_t kept_limit = longest_text_shown_whole + 1;
    std::string kept;     // the first bytes
    uint64_t bytes = 0;   // all of them
};

// ---- in the child -------------------------------------------------------

void redirect(int from_fd, int to_fd) {
    if (from_fd != to_fd) {
        dup2(from_fd, to_fd);
        close(from_fd);
    }
}

// The problem an exception leaving the checks is: a module's failure is
// named by module_error, which shows its text safely; any other text is
// the plug-in's or the system's and is escaped here.
std::string exception_text(const child_channel& channel) {
    std::string what;
    try {
        throw;
    } catch (const module_error& e) {
        what = e.what();
    } catch (const std::exception& e) {
        what = escaped(e.what());
    } catch (...) {
        what = "unknown exception";
    }
    // Only the hostile frames need saying which value the module met.
    const std::string& step = channel.current_step();
    return step.find(" with every number input ") != std::string::npos ? what + " (" + step + ")" : what;
}

[[noreturn]] void be_child(const int pipes[stream_count][2], const child_limits& limits,
                           const std::function<void(child_channel&)>& body) {
    setpgid(0, 0);
    // A fault in the plug-in ends the child by its signal, whatever
    // handler this program installed (a sanitizer's turns it into exit 1).
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM, SIGPIPE}) signal(sig, SIG_DFL);
    // The parent tells how the child ended; the host's own line would only
    // stand among the plug-in's output.
    report_module_exits(false);
    for (int s = 0; s < stream_count; ++s) close(pipes[s][0]);
    const int no_input = open("/dev/null", O_RDONLY);
    if (no_input >= 0) redirect(no_input, STDIN_FILENO);
    redirect(pipes[output_stream][1], STDOUT_FILENO);
    redirect(pipes[error_stream][1], STDERR_FILENO);
    if (limits.memory_limit_mib > 0 && memory_limit_applies()) {
        const rlim_t bytes = rlim_t(limits.memory_limit_mib) << 20;
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
    }
    child_channel channel(pipes[report_stream][1]);
    try {
        body(channel);
    } catch (...) {
        channel.problem(exception_text(channel));
    }
    channel.done();
    // Nothing of the parent's (its buffers, its atexit work) runs twice.
    _exit(0);
}

// ---- in the parent ------------------------------------------------------

bool has_ended(pid_t pid) {
    siginfo_t info;
    info.si_pid = 0;
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Reads what is there now, up to a bound (a writer faster than this reader
// must not keep it from its clock); closes the stream at its end.
void read_available(captured_stream& s) {
    constexpr int most_reads = 16;
    char buffer[65536];
    for (int reads = 0; reads < most_reads; ++reads) {
        const ssize_t n = read(s.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (n < 0 && errno != EAGAIN)) s.open = false;
        if (n <= 0) return;
        s.bytes += uint64_t(n);
        if (s.kept.size() < s.kept_limit)
            s.kept.append(buffer, std::min(size_t(n), s.kept_limit - s.kept.size()));
    }
}

// Reads the child's pipes until the child has ended or the deadline passed;
// false for the deadline. `pidfd` (when not -1) is readable once the child
// has ended.
bool collect(pid_t pid, int pidfd, captured_stream (&streams)[stream_count],
             std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    for (;;) {
        if (has_ended(pid)) {
            for (captured_stream& s : streams)
                if (s.open) read_available(s);
            return true;
        }
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd polled[stream_count + 1];
        nfds_t n = 0;
        if (pidfd >= 0) polled[n++] = {pidfd, POLLIN, 0};
        for (captured_stream& s : streams)
            if (s.open) polled[n++] = {s.fd, POLLIN, 0};
        if (poll(polled, n, int(std::min<long long>(left, exit_check_interval_ms))) <= 0) continue;
        for (captured_stream& s : streams)
            if (s.open) read_available(s);
    }
}

void take_report(const std::string& received, child_outcome& outcome, bool& done) {
    for (size_t start = 0; start < received.size();) {
        const size_t end = received.find('\n', start);
        if (end == std::string::npos) break;  // a line cut short by a crash
        const std::string line = received.substr(start, end - start);
        start = end + 1;
        if (line == "D") done = true;
        if (line.size() < 2) continue;
        const std::string text = line.substr(2);
        if (line[0] == 'P') outcome.problems.push_back(text);
        if (line[0] == 'S') outcome.last_step = text;
        if (line[0] == 'I') outcome.facts.push_back(text);
    }
}

void summarize_output(const captured_stream& s, const char* stream_name, child_outcome& outcome) {
    if (s.bytes == 0) return;
    // Only the first bytes were kept: a long first line is shown by its start.
    std::string first_line = s.kept.substr(0, s.kept.find('\n'));
    const bool cut = first_line.size() > longest_text_shown_whole;
    if (cut) first_line.resize(shown_bytes_of_long_text);
    outcome.output.push_back("printed " + std::to_string(s.bytes) + " byte" + (s.bytes == 1 ? "" : "s") + " on its " +
                             stream_name + " (first line: " + shown_text(first_line, '\'') + (cut ? "...)" : ")"));
}

std::string death_of(int status, bool timed_out, bool done, const child_limits& limits) {
    if (timed_out) return "did not finish within " + std::to_string(limits.time_limit_seconds) + " s";
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        return "crashed (signal " + std::to_string(sig) + ", " + strsignal(sig) + ")";
    }
    if (WIFEXITED(status) && (!done || WEXITSTATUS(status) != 0))
        return "ended the process (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    return "";
}

// Opens the three pipes; false (with none left open) when the system refuses.
bool open_pipes(int pipes[stream_count][2]) {
    for (int s = 0; s < stream_count; ++s) {
        if (pipe(pipes[s]) == 0) continue;
        for (int k = 0; k < s; ++k) close(pipes[k][0]), close(pipes[k][1]);
        return false;
    }
    return true;
}

}  // namespace

void child_channel::send(char kind, std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    if (!text.empty() || kind != 'D') text.insert(text.begin(), ' ');
    text.insert(text.begin(), kind);
    text += '\n';
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

bool memory_limit_applies() { return !QEL_VALIDATION_UNDER_ASAN; }

child_outcome run_in_child(const child_limits& limits, const std::function<void(child_channel&)>& body) {
    child_outcome outcome;
    int pipes[stream_count][2];
    if (!open_pipes(pipes)) {
        outcome.death = "could not be checked: no pipe to a child process";
        return outcome;
    }
    // What this process has buffered would otherwise be written again by a
    // child that ends through exit().
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.time_limit_seconds);
    const pid_t pid = fork();
    if (pid == 0) be_child(pipes, limits, body);
    captured_stream streams[stream_count];
    for (int s = 0; s < stream_count; ++s) {
        close(pipes[s][1]);
        streams[s].fd = pipes[s][0];
        fcntl(streams[s].fd, F_SETFL, fcntl(streams[s].fd, F_GETFL) | O_NONBLOCK);
    }
    if (pid < 0) {
        for (captured_stream& s : streams) close(s.fd);
        outcome.death = "could not be checked: no child process";
        return outcome;
    }
    setpgid(pid, pid);  // as the child does, so that neither waits for the other
    streams[report_stream].kept_limit = longest_report;
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    const bool timed_out = !collect(pid, pidfd, streams, deadline);
    if (pidfd >= 0) close(pidfd);
    // The child is not reaped yet, so its group cannot be another's.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);  // in case the group was never made
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    for (captured_stream& s : streams) {
        outcome.left_a_process = outcome.left_a_process || (!timed_out && s.open);
        close(s.fd);
    }
    bool done = false;
    take_report(streams[report_stream].kept, outcome, done);
    outcome.death = death_of(status, timed_out, done, limits);
    summarize_output(streams[output_stream], "standard output", outcome);
    summarize_output(streams[error_stream], "standard error", outcome);
    return outcome;
}

}  // namespace qel_host
