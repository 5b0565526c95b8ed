/*
 * Consumes a command's arguments option by option: each lookup removes what it matched from one
 * shared list, so what remains is positional or unknown. A command therefore asks for all its
 * options first and calls finish() or take_remaining() last. The other functions turn option text
 * into a plug-in search path and range-checked numbers. Bad option values raise usage_error, while
 * a bad folder in the environment only warns.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>

#include "core/text.h"
#include "run/run_settings.h"

namespace qel_host_app {

std::optional<std::string> option_reader::value(const std::string& name) {
    // Takes every occurrence, so with "--x 1 --x 2" the result is 2 and no "--x 1" stays behind
    // for finish() to refuse.
    const std::vector<std::string> found = values(name);
    return found.empty() ? std::nullopt : std::optional<std::string>(found.back());
}

std::vector<std::string> option_reader::values(const std::string& name) {
    std::vector<std::string> found;
    const std::string with_equals = name + "=";
    // After an erase the next argument slides into position i, so i advances only past arguments
    // that are kept.
    for (size_t i = 0; i < args_.size();) {
        if (args_[i] == name) {
            // A following "--" counts as a missing value; one that really starts so must be
            // written "--name=--value". A single dash, as in "-5", is accepted.
            if (i + 1 >= args_.size() || args_[i + 1].compare(0, 2, "--") == 0)
                throw usage_error{name + " needs a value"};
            found.push_back(args_[i + 1]);
            args_.erase(args_.begin() + long(i), args_.begin() + long(i) + 2);
        } else if (args_[i].compare(0, with_equals.size(), with_equals) == 0) {
            found.push_back(args_[i].substr(with_equals.size()));
            args_.erase(args_.begin() + long(i));
        } else {
            ++i;
        }
        if (!found.empty() && found.back().empty()) throw usage_error{name + " needs a value"};
    }
    return found;
}

bool option_reader::flag(const std::string& name) {
    // Matches whole arguments only, repeats included: "--json=1" is not the flag "--json" and
    // stays in the list.
    const auto kept_end = std::remove(args_.begin(), args_.end(), name);
    const bool found = kept_end != args_.end();
    args_.erase(kept_end, args_.end());
    return found;
}

void option_reader::finish() const {
    if (!args_.empty()) throw usage_error{"unknown argument " + qel_host::in_quotes(args_.front())};
}

namespace fs = std::filesystem;

qel_host::plugin_path plugin_search_path(const std::vector<std::string>& given, std::ostream& err) {
    qel_host::plugin_path path;
    std::error_code ec;
    for (const std::string& place : given) {
        if (!fs::exists(place, ec))
            throw usage_error{"--plugins " + qel_host::shown_path(place) + ": there is no such folder or file"};
        path.add(place);
    }
    if (const char* env = std::getenv("QEL_PLUGIN_PATH")) {
        std::istringstream list(env);
        for (std::string folder; std::getline(list, folder, ':');) {
            if (folder.empty()) continue;
            if (fs::is_directory(folder, ec))
                path.add(folder);
            else
                err << "qel-host: warning: QEL_PLUGIN_PATH names " << qel_host::shown_path(folder)
                    << ", which is not a folder; skipped\n";
        }
    }
    // The installation or build this program belongs to, found from the
    // program itself, so that an installed tree can be moved as a whole.
    const fs::path root = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
    // Here ec is read_symlink's own result, which success clears whatever the folder checks left
    // in it. A program at /opt/q/bin/qel-host gives the root /opt/q.
    if (!ec) {
        if (fs::is_directory(root / "lib/qel/plugins", ec)) path.add((root / "lib/qel/plugins").string());
        // The cache file marks a build tree; without this test, an unrelated "plugins" folder
        // beside an installed bin would be searched.
        const bool build_tree = fs::is_regular_file(root / "CMakeCache.txt", ec);
        if (build_tree && fs::is_directory(root / "plugins", ec)) path.add((root / "plugins").string());
    }
    for (const std::string& line : path.shadowed_warnings()) err << "qel-host: warning: " << line << "\n";
    return path;
}

long parse_count(const std::string& option, const std::string& text, long min, long max) {
    long long v = 0;
    if (!qel_host::parse_whole(text, min, max, v))
        throw usage_error{option + " takes a whole number from " + std::to_string(min) + " to " +
                          std::to_string(max) + ", not " + qel_host::in_quotes(text)};
    return long(v);
}

}  // namespace qel_host_app
