// A library's own words about its modules: the reference file
// <deliverable>.reference.json that ships beside <deliverable>.so (the
// plug-in path finds it, core/plugin_path.h), which `qel-host list` renders
// and `qel-host validate` checks against what the library declares.
//
// The file is one JSON object, keyed by module path and parameter name:
//
//   {"modules": {
//      "mesh;generators;triangle": {
//        "purpose": "What the module does.",
//        "parameters": {"size": "What the size input does.", "mesh": "..."}}}}
//
// Both "purpose" and "parameters" may be left out; nothing else may stand
// in the file. A parameter's sentence that begins with "Declared but never
// read" says that the module declares the input and ignores it: a graph
// file that sets it is told so. Every sentence is kept as shown_sentence (core/text.h)
// makes it: on one line, escaped, cut when long, so that a library's text
// reaches a listing only in that form.
//
// No file is no sentences, as for any library that ships none. A damaged
// file (not JSON, not of this shape, unreadable, too large) is one problem
// line and no sentences: the library is listed all the same.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace qel_host {

// How a reference sentence begins for an input its module never reads.
constexpr std::string_view never_read_marker = "Declared but never read";

// A reference file larger than this is refused as damaged.
constexpr size_t largest_reference_file = 1024 * 1024;

struct module_reference {
    std::string purpose;                            // "" when the file gives none
    std::map<std::string, std::string> parameters;  // by parameter name
};

struct library_reference {
    std::map<std::string, module_reference> modules;  // by module path

    // What the module or one of its parameters does, or "" when the file
    // says nothing about it.
    const std::string& module_purpose(const std::string& module_path) const;
    const std::string& parameter_purpose(const std::string& module_path, const std::string& parameter) const;
    // Whether the file says that the module never reads the parameter (never_read_marker).
    bool never_read(const std::string& module_path, const std::string& parameter) const;
};

struct reference_reading {
    std::string file;
    bool found = false;         // the file exists
    std::string problem;        // why a found file is not used, or ""
    library_reference sentences;  // empty unless found and sound
};

reference_reading read_library_reference(const std::string& file);

}  // namespace qel_host
