// Writing an output file whole or not at all.
#pragma once

#include <string>

namespace qel_host {

// Writes `bytes` to `path.partial`, then renames it to `path`, so that a
// reader never sees a half-written file and a failure leaves none behind.
// Throws write_error "cannot write <path>: <reason>".
void write_file_atomically(const std::string& path, const std::string& bytes);

}  // namespace qel_host
