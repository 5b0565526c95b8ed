// The parameter reference: what each module and parameter of the project's
// libraries does, in words, and the listing of `qel-host list` as plain text
// and as Markdown (docs/modules.md is `qel-host list --markdown`).
//
// The sentences are kept here, keyed by module identifier and parameter
// name, because the modules' own description texts are short or empty.
// Modules of other libraries are listed all the same, without sentences.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "core/catalog.h"

namespace qel_host_app {

// What the module or one of its parameters does, or "" when the host has no
// sentence for it.
std::string module_purpose(const std::string& module_path);
std::string parameter_purpose(const std::string& module_path, const std::string& parameter);

// `text` on one line: each run of line breaks or other control characters
// becomes one space, and spaces at either end go.
std::string one_line(const std::string& text);

// The default as a user sets it ("(1, 1, 1)"), or "" for types whose value
// comes from a module (meshes, particle systems, textures, render outputs).
std::string default_text(const qel_host::parameter_entry& p);

// The lines `qel-host list` prints for one parameter: direction, name,
// type, hint, group and default on the first, then what the hint means and
// what the parameter does, each on its own line below.
void print_parameter_text(std::ostream& out, const std::string& module_path, const qel_host::parameter_entry& p);

// The same as a Markdown document, free of anything that depends on where
// the libraries were found.
void print_reference_markdown(std::ostream& out, const std::vector<qel_host::library_entry>& libraries);

}  // namespace qel_host_app
