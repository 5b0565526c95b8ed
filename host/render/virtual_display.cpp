#include "render/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "render/render_error.h"

namespace qel_host {

bool has_display() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

namespace {

constexpr int startup_timeout_ms = 10000;  // how long the server may take to come up

[[noreturn]] void start_failed() { throw render_error(std::string("cannot start Xvfb: ") + std::strerror(errno)); }

// Tells the server to stop and waits for it; its exit status.
int stop_server(pid_t server) {
    kill(server, SIGTERM);
    int status = 0;
    while (waitpid(server, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The child: becomes the server, told to write its display number to
// `ready_fd` once it accepts clients. A session of its own: a terminal's
// Ctrl-C, which reaches the host's whole process group, must not end the
// display the host still draws on while it finishes the run. And it goes
// when the host goes, however the host ends (a crash, a signal, a plug-in's
// exit): the parent's death sends it SIGTERM, and a parent already gone
// before that was set up means it is not wanted.
[[noreturn]] void become_server(int ready_fd, pid_t host) {
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != host) _exit(0);
    // Keep the write end open across exec, silence the server.
    fcntl(ready_fd, F_SETFD, 0);
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
    }
    const std::string fd = std::to_string(ready_fd);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
}

// The display number Xvfb writes, with a newline, once it accepts clients;
// "" when it does not within the timeout.
std::string read_display_number(int ready_fd) {
    std::string number;
    pollfd waiting{ready_fd, POLLIN, 0};
    while (number.find('\n') == std::string::npos) {
        const int r = poll(&waiting, 1, startup_timeout_ms);
        char buf[16];
        const ssize_t n = r > 0 ? read(ready_fd, buf, sizeof buf) : -1;
        if (n <= 0) break;
        number.append(buf, size_t(n));
    }
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    return number;
}

}  // namespace

virtual_display::virtual_display() {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) start_failed();
    const pid_t host = getpid();
    server_ = fork();
    if (server_ < 0) {
        close(ready[0]);
        close(ready[1]);
        start_failed();
    }
    if (server_ == 0) become_server(ready[1], host);
    close(ready[1]);
    const std::string number = read_display_number(ready[0]);
    close(ready[0]);
    if (number.empty()) {
        const int status = stop_server(server_);
        const bool missing = WIFEXITED(status) && WEXITSTATUS(status) == 127;
        server_ = -1;
        throw render_error(missing ? "no X display and no Xvfb to start: install xvfb, or set DISPLAY"
                                   : "no X display, and Xvfb did not start: run under xvfb-run or set DISPLAY");
    }
    name_ = ":" + number;
    if (const char* old = std::getenv("DISPLAY")) previous_display_ = old;
    setenv("DISPLAY", name_.c_str(), 1);
}

virtual_display::~virtual_display() {
    if (previous_display_) setenv("DISPLAY", previous_display_->c_str(), 1);
    else unsetenv("DISPLAY");
    if (server_ > 0) stop_server(server_);
}

}  // namespace qel_host
