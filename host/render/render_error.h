// The one exception type of the drawing layer: a sentence that says what
// failed and, where there is one, what the user can do about it.
#pragma once

#include <stdexcept>
#include <string>

namespace qel_host {

class render_error : public std::runtime_error {
public:
    explicit render_error(const std::string& message) : std::runtime_error(message) {}
};

// An output file that could not be written (no space, a file-size limit, its
// folder gone, no permission): "cannot write <path>: <cause>". Nothing of the
// file is left behind.
class write_error : public render_error {
public:
    using render_error::render_error;
};

}  // namespace qel_host
