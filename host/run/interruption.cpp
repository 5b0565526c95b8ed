#include "run/interruption.h"

#include <csignal>

namespace qel_host {

namespace {

volatile std::sig_atomic_t interrupted = 0;
struct sigaction previous_action;

void note_interruption(int) { interrupted = 1; }

}  // namespace

interruption_watch::interruption_watch() {
    interrupted = 0;
    struct sigaction action = {};
    action.sa_handler = note_interruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;  // the second Ctrl-C is the system's own
    sigaction(SIGINT, &action, &previous_action);
}

interruption_watch::~interruption_watch() { sigaction(SIGINT, &previous_action, nullptr); }

bool interruption_watch::requested() { return interrupted != 0; }

}  // namespace qel_host
