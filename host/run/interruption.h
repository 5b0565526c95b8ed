// Ctrl-C during a run that writes frames: the first SIGINT asks the run to
// stop after the frame it is on, so that every frame handed to the writer
// is still written and the contact sheet made; a second one ends the
// process at once, as SIGINT normally does.
#pragma once

namespace qel_host {

class interruption_watch {
public:
    interruption_watch();   // catches SIGINT from now on
    ~interruption_watch();  // and gives it back
    interruption_watch(const interruption_watch&) = delete;
    interruption_watch& operator=(const interruption_watch&) = delete;

    // True once SIGINT has come while a watch was in place.
    static bool requested();
};

}  // namespace qel_host
