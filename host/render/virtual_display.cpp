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

virtual_display::virtual_display() {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) throw render_error(std::string("cannot start Xvfb: ") + std::strerror(errno));
    const pid_t host = getpid();
    server_ = fork();
    if (server_ < 0) {
        close(ready[0]);
        close(ready[1]);
        throw render_error(std::string("cannot start Xvfb: ") + std::strerror(errno));
    }
    if (server_ == 0) {
        // The child. A session of its own: a terminal's Ctrl-C, which reaches
        // the host's whole process group, must not end the display the host
        // still draws on while it finishes the run. And it goes when the host
        // goes, however the host ends (a crash, a signal, a plug-in's exit):
        // the parent's death sends it SIGTERM, and a parent already gone
        // before that was set up means it is not wanted.
        setsid();
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != host) _exit(0);
        // Keep the write end open across exec, silence the server.
        fcntl(ready[1], F_SETFD, 0);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        const std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);

    // Xvfb writes its display number and a newline once it accepts clients.
    std::string number;
    pollfd waiting{ready[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos) {
        const int r = poll(&waiting, 1, startup_timeout_ms);
        char buf[16];
        const ssize_t n = r > 0 ? read(ready[0], buf, sizeof buf) : -1;
        if (n <= 0) break;
        number.append(buf, size_t(n));
    }
    close(ready[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    if (number.empty()) {
        kill(server_, SIGTERM);
        int status = 0;
        waitpid(server_, &status, 0);
        const bool missing = WIFEXITED(status) && WEXITSTATUS(status) == 127;
        server_ = -1;
        throw render_error(missing ? "no X display and no Xvfb to start: install xvfb, or set DISPLAY"
                                   : "no X display, and Xvfb did not start: run under xvfb-run or set DISPLAY");
    }
    name_ = ":" + number;
    if (const char* old = std::getenv("DISPLAY")) {
        previous_display_ = old;
        had_display_ = true;
    }
    setenv("DISPLAY", name_.c_str(), 1);
}

virtual_display::~virtual_display() {
    if (had_display_) setenv("DISPLAY", previous_display_.c_str(), 1);
    else unsetenv("DISPLAY");
    if (server_ > 0) {
        kill(server_, SIGTERM);
        int status = 0;
        while (waitpid(server_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace qel_host
