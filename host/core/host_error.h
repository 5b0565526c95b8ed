// The one error type of the host library.
//
// Every failure the host can recover from (a library that will not load, a
// malformed spec, a module that threw, a connection between parameters of
// different types) is a host_error whose message is one line that says what
// went wrong and, where there is something to do about it, what to do.
#pragma once

#include <stdexcept>
#include <string>

namespace qel_host {

class host_error : public std::runtime_error {
public:
    explicit host_error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace qel_host
