/*
 * Records the first interrupting signal so that the run can stop at a point of its own choosing.
 * The handler only stores an index into a fixed table; the static queries look up the text and
 * status there later, outside the handler.
 */
#include "run/interruption.h"

#include <csignal>

#include "run/run_status.h"

namespace qel_host {

namespace {

struct watched_signal {
    int number;
    const char* said;
    run_status status;
};
constexpr watched_signal watched[] = {
    {SIGINT, "Ctrl-C", run_interrupted},
    {SIGTERM, "SIGTERM", run_terminated},
    {SIGHUP, "SIGHUP", run_hung_up},
};
constexpr int watched_count = int(sizeof watched / sizeof watched[0]);

// A type the language lets a signal handler write; volatile makes each query read it afresh.
volatile std::sig_atomic_t first_signal = -1;  // index in `watched`, -1 for none yet
struct sigaction previous_actions[watched_count];

// A later signal does not replace the first: SIGTERM after Ctrl-C leaves index 0, so the run still
// reports Ctrl-C.
void note_interruption(int number) {
    for (int i = 0; i < watched_count; ++i)
        if (watched[i].number == number && first_signal < 0) first_signal = i;
}

}  // namespace

interruption_watch::interruption_watch() {
    // Reset before the handlers go in, so that a signal noted under an earlier watch does not stop
    // this run.
    first_signal = -1;
    struct sigaction action = {};
    action.sa_handler = note_interruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;  // the second of a signal is the system's own
    for (int i = 0; i < watched_count; ++i) sigaction(watched[i].number, &action, &previous_actions[i]);
}

interruption_watch::~interruption_watch() {
    for (int i = 0; i < watched_count; ++i) sigaction(watched[i].number, &previous_actions[i], nullptr);
}

bool interruption_watch::requested() { return first_signal >= 0; }

const char* interruption_watch::what() { return requested() ? watched[first_signal].said : ""; }

int interruption_watch::status() { return requested() ? watched[first_signal].status : run_ok; }

}  // namespace qel_host
