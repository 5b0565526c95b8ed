// A private Xvfb server for drawing on a machine without a display.
//
//   std::optional<virtual_display> xvfb;
//   if (!has_display()) xvfb.emplace();   // DISPLAY now names the new server
//   offscreen_gl_context gl(512, 512);
//
// The server picks a free display number itself (-displayfd) and is told to
// stop, and waited for, when the object goes. It runs in a session of its
// own, so a terminal's Ctrl-C reaches the host but not the display the host
// still needs while it finishes a run, and it ends when the host process
// ends in any way (it gets SIGTERM when the thread that made it is gone:
// make it on the thread that lives as long as the run, the main one).
// Throws render_error when Xvfb is not installed or does not come up.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace qel_host {

// True when $DISPLAY is set and not empty.
bool has_display();

class virtual_display {
public:
    virtual_display();
    ~virtual_display();
    virtual_display(const virtual_display&) = delete;
    virtual_display& operator=(const virtual_display&) = delete;

    const std::string& name() const { return name_; }  // e.g. ":1"

private:
    pid_t server_ = -1;
    std::string name_;
    std::optional<std::string> previous_display_;  // none: DISPLAY was not set
};

}  // namespace qel_host
