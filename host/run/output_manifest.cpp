/*
 * Takes over a folder in a fixed order: files named in the old listing are deleted first, since
 * the new listing then replaces it, and the scan for leftover frame files comes last so that it
 * does not report what was just deleted.
 */
#include "run/output_manifest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "render/file_output.h"

namespace qel_host {

namespace {

namespace fs = std::filesystem;

bool is_plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void remove_listed(const fs::path& dir) {
    std::ifstream manifest(dir / manifest_file_name);
    for (std::string name; std::getline(manifest, name);) {
        if (!is_plain_name(name) || name == manifest_file_name) continue;
        std::error_code ec;
        fs::remove(dir / name, ec);  // gone already is fine
    }
}

bool is_frame_file(const std::string& name) {
    // Ten characters are the bare frame_.png, so at least one more must stand between prefix and
    // ending: frame_0.png, with 11, counts.
    return name.rfind("frame_", 0) == 0 && name.size() > 10 && name.compare(name.size() - 4, 4, ".png") == 0;
}

}  // namespace

std::vector<std::string> take_over_output_folder(const std::string& dir, const std::vector<std::string>& names) {
    const fs::path folder(dir);
    remove_listed(folder);
    std::string listing;
    for (const std::string& name : names) listing += name + "\n";
    write_file_atomically((folder / manifest_file_name).string(), listing);

    const std::set<std::string> ours(names.begin(), names.end());
    std::vector<std::string> foreign;
    std::error_code ec;
    // A folder that cannot be opened gives an empty loop, so no leftovers are reported.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (is_frame_file(name) && !ours.count(name)) foreign.push_back(name);
    }
    std::sort(foreign.begin(), foreign.end());
    return foreign;
}

}  // namespace qel_host
