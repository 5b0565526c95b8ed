// Ctrl-C, SIGTERM and SIGHUP during a run that writes frames: the first of
// them asks the run to stop after the frame it is on, so that every frame
// handed to the writer is still written and the contact sheet made, and the
// run ends with 128 + the signal's number, as a shell reports a process the
// signal ended; a second one of the same signal ends the process at once,
// as the signal normally does.
#pragma once

namespace qel_host {

class interruption_watch {
public:
    interruption_watch();   // catches SIGINT, SIGTERM and SIGHUP from now on
    ~interruption_watch();  // and gives them back
    interruption_watch(const interruption_watch&) = delete;
    interruption_watch& operator=(const interruption_watch&) = delete;

    // True once one of them has come while a watch was in place.
    static bool requested();
    // The first that came, as the run says it ("Ctrl-C", "SIGTERM", "SIGHUP"),
    // and the status the run ends with (run_status.h); only once requested().
    static const char* what();
    static int status();
};

}  // namespace qel_host
