/*
 * Reads OSC datagrams from a non-blocking UDP socket and applies them to the running graph. The
 * constructor binds the socket; each apply() then drains what has arrived, up to a limit, and
 * handles the pause, resume and frame requests itself. Any other path goes to set_input(), which
 * checks module, input, types, count and values in turn before it touches the graph. Mistakes end
 * in warn(), which limits how often each kind is printed, so bad messages never stop the run.
 */
#include "run/osc_receiver.h"

#include <lo/lo.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

#include "core/host_error.h"
#include "core/parameter_values.h"
#include "core/text.h"
#include "run/graph_plan.h"
#include "run/module_names.h"

namespace qel_host {
namespace {

// /qel/frame's answer to its sender: /qel/frame with the frames run so far.
void reply_frame(int fd, const sockaddr_storage& to, socklen_t to_size, long frame) {
    lo_message reply = lo_message_new();
    lo_message_add_int32(reply, int32_t(frame));
    size_t size = 0;
    // Given no buffer, liblo allocates one, which is freed below. When it returns null nothing is
    // sent, and freeing null does nothing.
    void* data = lo_message_serialise(reply, "/qel/frame", nullptr, &size);
    if (data) ::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&to), to_size);
    std::free(data);
    lo_message_free(reply);
}

// An argument's value. liblo's arguments point into the packed message,
// 4-byte aligned only: a double or int64 is copied out, not read in place.
template <typename T>
float argument_as_float(const lo_arg* argument) {
    T value;
    std::memcpy(&value, argument, sizeof value);
    return float(value);
}

// The numbers of a message, or false when an argument is no number.
bool message_numbers(lo_message message, std::vector<float>& numbers) {
    // The type letter decides how many bytes of the argument are read, so each case must name the
    // matching C++ type. On false, `numbers` may already hold the arguments before the bad one.
    const char* types = lo_message_get_types(message);
    lo_arg** argv = lo_message_get_argv(message);
    for (int i = 0; types && types[i]; ++i) {
        switch (types[i]) {
        case LO_FLOAT: numbers.push_back(argument_as_float<float>(argv[i])); break;
        case LO_INT32: numbers.push_back(argument_as_float<int32_t>(argv[i])); break;
        case LO_DOUBLE: numbers.push_back(argument_as_float<double>(argv[i])); break;
        case LO_INT64: numbers.push_back(argument_as_float<int64_t>(argv[i])); break;
        default: return false;
        }
    }
    return true;
}

}  // namespace

void osc_receiver::warn(const std::string& kind, const std::string& line, std::ostream& err) {
    const auto now = std::chrono::steady_clock::now();
    // Kinds contain paths taken from messages, so a full table is emptied rather than grown; the
    // held-back counts go with it.
    if (said_.size() >= max_kinds && !said_.count(kind)) said_.clear();
    auto [it, first] = said_.try_emplace(kind, last_said{now, 0});
    last_said& s = it->second;
    // Measured from the last line printed, not the last mistake. With mistakes at 0.0, 0.4, 0.8
    // and 1.2 seconds, the first is printed, two are counted, and the last is printed with "2 more
    // like it held back".
    if (!first && now - s.when < std::chrono::seconds(1)) {
        ++s.held_back;
        return;
    }
    err << "qel-host: warning: " << line;
    if (s.held_back > 0) err << " (" << s.held_back << " more like it held back)";
    err << "\n";
    s = last_said{now, 0};
}

osc_receiver::osc_receiver(const std::string& address, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // Numeric only: a host name fails here at once instead of waiting for a name lookup.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        throw host_error("--osc-address " + in_quotes(address) + " is not an IP address (e.g. 127.0.0.1 or ::1)");
    fd_ = ::socket(found->ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const bool bound = fd_ >= 0 && ::bind(fd_, found->ai_addr, found->ai_addrlen) == 0;
    // Saved at once, since freeaddrinfo and close may change errno before the message is made.
    const int e = errno;
    freeaddrinfo(found);
    if (!bound) {
        // Closed by hand, because the destructor does not run when a constructor throws.
        if (fd_ >= 0) ::close(fd_);
        throw host_error("--osc: cannot listen on " + address + " port " + std::to_string(port) + ": " +
                         std::strerror(e) + (e == EADDRINUSE ? " (another program has it: choose another port)" : ""));
    }
    // The address and port as bound, "127.0.0.1:9000" or "[::1]:9000".
    sockaddr_storage a{};
    // Asked of the socket, so that port 0 shows as the port the system chose.
    socklen_t size = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    char host[NI_MAXHOST] = "", service[NI_MAXSERV] = "";
    getnameinfo(reinterpret_cast<const sockaddr*>(&a), size, host, sizeof host, service, sizeof service,
                NI_NUMERICHOST | NI_NUMERICSERV);
    where_ = a.ss_family == AF_INET6 ? "[" + std::string(host) + "]:" + service : std::string(host) + ":" + service;
}

osc_receiver::~osc_receiver() { ::close(fd_); }

bool osc_receiver::apply(live_run& run, std::ostream& err) {
    // Datagrams beyond the limit stay in the socket's queue for the next call.
    for (int n = 0; n < max_messages_per_frame; ++n) {
        sockaddr_storage from{};
        socklen_t from_size = sizeof from;
        const ssize_t size =
            ::recvfrom(fd_, datagram_.data(), datagram_.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_size);
        if (size < 0) break;  // EAGAIN: nothing more this frame
        int result = 0;
        lo_message message = lo_message_deserialise(datagram_.data(), size_t(size), &result);
        if (!message) {
            warn("malformed", "OSC: a datagram of " + std::to_string(size) +
                                  " bytes that is no OSC message (liblo error " + std::to_string(result) + "): ignored",
                 err);
            continue;
        }
        const char* raw_path = lo_get_path(datagram_.data(), size);
        const std::string path = raw_path ? raw_path : "";
        // Compared before any module lookup, so these three paths never reach a module, even one
        // named qel.
        if (path == "/qel/pause") run.control.paused = true;
        else if (path == "/qel/resume") run.control.paused = false;
        else if (path == "/qel/frame") reply_frame(fd_, from, from_size, run.control.frame);
        else set_input(path, message, run, err);
        lo_message_free(message);
    }
    return false;  // inputs set in place: the graph and its file stay
}

// `message` is an lo_message, which liblo defines as a void pointer; the caller keeps ownership
// and frees it.
void osc_receiver::set_input(const std::string& path, void* message, live_run& run, std::ostream& err) {
    // One kind of warning for each mistake and address.
    const auto mistake = [&](const char* kind, const std::string& what) {
        warn(kind + (" " + path), "OSC " + shown_text(path, 0) + ": " + what, err);
    };
    // The search skips the leading slash: "/ball/speed" gives slash 5, module "ball" and input
    // "speed". A path of one part has no second slash and counts as an unknown module, marked by
    // an index equal to the number of modules.
    const size_t slash = path.find('/', 1);
    live_graph& g = *run.graph;
    const size_t index = slash == std::string::npos || path[0] != '/'
                             ? g.file.modules.size()
                             : index_of_module(g.file, path.substr(1, slash - 1));
    if (index == g.file.modules.size())
        return mistake("instance", "no module of that name (send /INSTANCE/INPUT or /qel/...)");
    const std::string input = path.substr(slash + 1);
    // The plan's modules are read with the same index as the file's.
    const parameter_entry* p = find_parameter_entry(*g.plan.modules[index], direction::input, input);
    if (!p || !is_number_type(p->type_code))
        return mistake("input",
                       in_quotes(g.file.modules[index].name) + " has no number input named " + in_quotes(input));
    std::vector<float> numbers;
    if (!message_numbers(message, numbers))
        return mistake("type", "takes numbers only, got the types " +
                                shown_text(lo_message_get_types(message) ? lo_message_get_types(message) : "", 0));
    const size_t arity = size_t(arity_of(p->type_code));
    if (numbers.size() != arity)
        return mistake("count", "a " + p->type + " input takes " + std::to_string(arity) + " number" +
                                 (arity == 1 ? "" : "s") + ", got " + std::to_string(numbers.size()));
    // Must come before the limit below: a NaN compares false with everything and would pass it.
    if (!std::all_of(numbers.begin(), numbers.end(), [](float v) { return std::isfinite(v); }))
        return mistake("finite", "takes finite numbers only");
    const uint64_t max_count = run.request.max_count;
    // The fraction is dropped before comparing: with a limit of 1000, 1000.9 passes and 1001 is
    // refused.
    if (is_count_input(*p) && std::trunc(double(numbers[0])) > double(max_count))
        return mistake("count limit", "above the limit of " + std::to_string(max_count) +
                                       " elements (--max-count N raises it)");
    // The built graph has its own ids, so the file's index is translated first.
    const instance_id id = g.built.instance_of[index];
    if (g.built.graph->is_connected_input(g.built.graph->instance(id).input(input)))
        return mistake("connected", "that input is fed by a connection: the message changes nothing");
    // Reached only when every check has passed, so a refused message leaves the input's earlier
    // value whole.
    g.built.graph->set_input(id, input, numbers);
}

}  // namespace qel_host
