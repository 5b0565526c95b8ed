// The parameter reference: the listing of `qel-host list` as plain text and
// as Markdown (docs/modules.md is `qel-host list --markdown`), with what each
// module and parameter does in the words of the library's reference file
// (core/library_reference.h). A library without one is listed all the same,
// without sentences.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "core/catalog.h"

namespace qel_host_app {

// The lines `qel-host list` prints for one parameter: direction, name,
// type, hint, group and default on the first, then what the hint means and
// what the parameter does (`purpose`, "" for nothing), each on its own line
// below.
void print_parameter_text(std::ostream& out, const qel_host::parameter_entry& p, const std::string& purpose);

// The same as a Markdown document, free of anything that depends on where
// the libraries were found.
void print_reference_markdown(std::ostream& out, const std::vector<qel_host::library_entry>& libraries);

}  // namespace qel_host_app
