// A test's OSC client on the loopback address: messages made and read with
// liblo, sent from a UDP socket of its own so that the host's answers come
// back to it.
#pragma once

#include <arpa/inet.h>
#include <lo/lo.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace run_test {

// A UDP socket of its own on 127.0.0.1, sending to the host's port.
class osc_client {
public:
    explicit osc_client(int host_port) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in self = loopback(0);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&self), sizeof self);
        host_ = loopback(host_port);
    }
    ~osc_client() { ::close(fd_); }

    void send_raw(const void* data, size_t size) {
        ::sendto(fd_, data, size, 0, reinterpret_cast<const sockaddr*>(&host_), sizeof host_);
    }
    // `fill` adds the arguments to the message.
    void send(const char* path, const std::function<void(lo_message)>& fill = [](lo_message) {}) {
        lo_message m = lo_message_new();
        fill(m);
        size_t size = 0;
        void* data = lo_message_serialise(m, path, nullptr, &size);
        send_raw(data, size);
        std::free(data);
        lo_message_free(m);
    }
    // The host's answer to /qel/frame, or -1 when none came within two seconds.
    int frame() {
        send("/qel/frame");
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 2000) != 1) return -1;
        char buffer[512];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        int result = 0;
        lo_message reply = lo_message_deserialise(buffer, size_t(n), &result);
        if (!reply) return -1;
        const bool fits = std::string(lo_get_path(buffer, n)) == "/qel/frame" &&
                          std::string(lo_message_get_types(reply)) == "i";
        int32_t frame = -1;  // copied out: liblo's arguments are only 4-byte aligned
        if (fits) std::memcpy(&frame, lo_message_get_argv(reply)[0], sizeof frame);
        lo_message_free(reply);
        return frame;
    }

    static sockaddr_in loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

private:
    int fd_;
    sockaddr_in host_;
};

// A port nobody holds now, on the loopback address.
inline int free_port() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = osc_client::loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}

}  // namespace run_test
