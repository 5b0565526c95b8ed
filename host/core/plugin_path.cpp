/*
 * Keeps an ordered list of folders and library files and answers which file a library name stands
 * for. add() drops repeated places, locate() finds one name by taking the first place that has it,
 * and libraries() gathers everything by the same first-wins rule and notes the losers, which
 * shadowed_warnings() puts into words. The two lookups differ on trouble: locate() passes over a
 * folder it cannot read, while libraries() lets the host_error through.
 */
#include "core/plugin_path.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "core/plugin_library.h"
#include "core/text.h"

namespace qel_host {

namespace {

namespace fs = std::filesystem;

using plugin_loader::library_suffix;

// Call it only for a place that is_library_file() accepts. "plugins/mesh.shapes.so" gives
// "mesh.shapes".
std::string library_name_of_file(const std::string& place) {
    const std::string file = fs::path(place).filename().string();
    return file.substr(0, file.size() - library_suffix().size());
}

// Two spellings of one folder compare equal.
std::string identity_of(const std::string& place) {
    std::error_code ec;
    // weakly_canonical also accepts a path whose last parts do not exist yet. When it fails, the
    // spelling itself is compared.
    const fs::path p = fs::weakly_canonical(place, ec);
    return ec ? place : p.string();
}

}  // namespace

// Looks at the text alone, never at the disk, so a folder whose name ends in the suffix counts as
// a library file. The size must be strictly greater: the bare suffix is no library.
bool is_library_file(std::string_view place) {
    return place.size() > library_suffix().size() &&
           place.substr(place.size() - library_suffix().size()) == library_suffix();
}

// "plugins/shapes.so" becomes "plugins/shapes.reference.json"; a name without the suffix simply
// gets the ending appended.
std::string reference_file_of(std::string_view library_file) {
    std::string_view stem = library_file;
    if (is_library_file(stem)) stem.remove_suffix(library_suffix().size());
    return std::string(stem) + ".reference.json";
}

void plugin_path::add(std::string place) {
    // A bare file name would send the dynamic loader searching the system's
    // folders; "./" keeps it to the file meant.
    if (is_library_file(place) && place.find('/') == std::string::npos) place = "./" + place;
    const std::string identity = identity_of(place);
    // The spelling added first is kept, and with it the place's rank in the search order.
    for (const std::string& p : places_)
        if (identity_of(p) == identity) return;
    places_.push_back(std::move(place));
}

std::string plugin_path::text() const {
    std::string joined;
    for (size_t i = 0; i < places_.size(); ++i) joined += (i ? ":" : "") + places_[i];
    return joined;
}

std::optional<std::string> plugin_path::locate(std::string_view name) const {
    // The name is joined into a file path below, so a name with a separator has to be turned away
    // first.
    if (!is_plain_library_name(name)) return std::nullopt;
    for (const std::string& place : places_) {
        std::error_code ec;
        if (is_library_file(place)) {
            // A library file offers its own name only. If the name differs or the file is gone,
            // the search moves on to later places.
            if (library_name_of_file(place) == name && fs::is_regular_file(place, ec)) return place;
            continue;
        }
        const std::string file = place + "/" + std::string(name) + std::string(library_suffix());
        if (fs::is_regular_file(file, ec)) return file;
    }
    return std::nullopt;
}

std::vector<located_library> plugin_path::libraries() const {
    std::map<std::string, located_library> found;
    auto offer = [&](const std::string& name, const std::string& file) {
        // try_emplace leaves an existing entry alone, so the first place wins: with shapes in
        // folders a and b, a's file becomes the path and b's goes to `shadowed`. The map also
        // provides the sorting by name.
        auto [it, first] = found.try_emplace(name, located_library{name, file, {}, {}});
        if (!first) it->second.shadowed.push_back(file);
    };
    for (const std::string& place : places_) {
        if (is_library_file(place)) {
            std::error_code ec;
            const std::string name = library_name_of_file(place);
            // A place such as "plugins/.so" passes the suffix test but yields an empty name, which
            // is not plain, so it is not offered.
            if (fs::is_regular_file(place, ec) && is_plain_library_name(name)) offer(name, place);
            continue;
        }
        for (const std::string& name : list_plugin_names(place))
            offer(name, place + "/" + name + std::string(library_suffix()));
    }
    std::vector<located_library> libraries;
    for (auto& entry : found) {
        std::error_code ec;
        // Built from the winning path, after all places have been seen.
        const std::string reference = reference_file_of(entry.second.path);
        if (fs::exists(reference, ec)) entry.second.reference = reference;
        libraries.push_back(std::move(entry.second));
    }
    return libraries;
}

std::vector<std::string> plugin_path::shadowed_warnings() const {
    std::vector<std::string> lines;
    for (const located_library& lib : libraries()) {
        if (lib.shadowed.empty()) continue;
        std::string line = "library " + in_quotes(lib.name) + " is on the plug-in path more than once: using " +
                           shown_path(lib.path) + ", not ";
        for (size_t i = 0; i < lib.shadowed.size(); ++i) line += (i ? ", " : "") + shown_path(lib.shadowed[i]);
        lines.push_back(line);
    }
    return lines;
}

}  // namespace qel_host
