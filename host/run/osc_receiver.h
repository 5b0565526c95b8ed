// --osc PORT: OSC messages over UDP set inputs of the running graph and
// pause it, applied between two frames on the frame loop's own thread.
//
//   osc_receiver osc("127.0.0.1", 9000);   // throws host_error (address, port taken)
//   ... before each frame: osc.apply(run, err) ...
//
// Messages:
//   /<instance>/<input> N...   as many numbers (int32, float, double or
//                              int64) as the number input has components:
//                              the input takes them from the next frame on
//   /qel/pause, /qel/resume    frames stop and go on
//   /qel/frame                 answered to the sender with /qel/frame and
//                              the frames run so far (int32)
// A message that is no OSC message, or names an unknown instance or input,
// or has the wrong count or type of arguments, a number that is not finite,
// or more elements than --max-count allows, changes nothing and gives one
// warning line; the same mistake in messages to the same address is said at
// most once a second, with the number held back.
//
// The socket is the host's own, bound to the one address given (loopback
// unless --osc-address names another), non-blocking and read between
// frames; liblo reads and writes the messages. Reading takes at most
// max_messages_per_frame datagrams, so that a flood cannot stall a frame.
#pragma once

#include <chrono>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "run/live_graph.h"

namespace qel_host {

class osc_receiver : public between_frames {
public:
    static constexpr int max_messages_per_frame = 256;

    // Listens on `address` (a numeric IPv4 or IPv6 address), `port` (0: one the system chooses).
    osc_receiver(const std::string& address, int port);
    ~osc_receiver() override;
    osc_receiver(const osc_receiver&) = delete;
    osc_receiver& operator=(const osc_receiver&) = delete;

    // "127.0.0.1:9000", the address as bound.
    const std::string& where() const { return where_; }

    bool apply(live_run& run, std::ostream& err) override;

private:
    void set_input(const std::string& path, void* message, live_run& run, std::ostream& err);
    // Writes `line` on `err` unless a line of `kind` went out less than a
    // second ago: at most one a second for each kind, then how many were held back.
    void warn(const std::string& kind, const std::string& line, std::ostream& err);

    struct last_said {
        std::chrono::steady_clock::time_point when;
        long held_back = 0;
    };
    static constexpr size_t max_kinds = 256;  // kinds come from outside: forgotten when there are more

    int fd_ = -1;
    std::string where_;
    std::map<std::string, last_said> said_;  // the warnings by kind
    std::vector<char> datagram_ = std::vector<char>(65536);  // the largest UDP payload
};

}  // namespace qel_host
