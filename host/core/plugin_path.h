// Where plug-in libraries are looked up.
//
// A plugin_path is an ordered list of places. A place is a folder, whose
// <name>.so files are libraries, or a single library file (ending in .so),
// which offers one library named by the file without ".so". Looking a name
// up takes the first place that holds it; the same name in a later place is
// shadowed, and shadowed_warnings() names those so that the command line can
// say which file was not used. A library's reference file is the one beside
// the file that wins, never one from a shadowed place.
//
// qel-host builds its path from the command line and the environment
// (app/command_line.h): every --plugins in the order given, then the folders
// of QEL_PLUGIN_PATH, then the installed plug-in folder, then the build's
// plug-in folder when the program runs from a build tree.
//
// Names looked up must be plain (is_plain_library_name): a graph file can
// only pick among the libraries the path offers, never name a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel_host {

// One library the path offers: the file that wins and those it shadows.
struct located_library {
    std::string name;
    std::string path;
    std::vector<std::string> shadowed;
    std::string reference;  // the reference file beside `path`, or "" when it has none
};

class plugin_path {
public:
    plugin_path() = default;
    // A path of one folder (or one library file), as the host always had.
    plugin_path(std::string place) { add(std::move(place)); }
    plugin_path(const char* place) : plugin_path(std::string(place)) {}

    // Appends a folder or a library file; a place already on the path (the
    // same folder reached another way) is not added twice.
    void add(std::string place);

    const std::vector<std::string>& places() const { return places_; }
    // The places joined by ':', as QEL_PLUGIN_PATH writes them.
    std::string text() const;

    // The file that library `name` is loaded from, if a place offers it.
    std::optional<std::string> locate(std::string_view name) const;

    // Every library on the path, sorted by name. Throws host_error when a
    // folder of the path cannot be read.
    std::vector<located_library> libraries() const;

    // One line per library found in more than one place, naming the file
    // used and those left unused.
    std::vector<std::string> shadowed_warnings() const;

private:
    std::vector<std::string> places_;
};

// True for a place that is a library file rather than a folder.
bool is_library_file(std::string_view place);

// Where the library file `library_file` (<dir>/<name>.so) keeps its words
// about its modules: <dir>/<name>.reference.json (core/library_reference.h).
std::string reference_file_of(std::string_view library_file);

}  // namespace qel_host
