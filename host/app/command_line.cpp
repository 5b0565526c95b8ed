#include "app/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "core/text.h"

namespace qel_host_app {

std::optional<std::string> option_reader::value(const std::string& name) {
    std::optional<std::string> found;
    const std::string with_equals = name + "=";
    for (size_t i = 0; i < args_.size();) {
        if (args_[i] == name) {
            if (i + 1 >= args_.size() || args_[i + 1].compare(0, 2, "--") == 0)
                throw usage_error{name + " needs a value"};
            found = args_[i + 1];
            args_.erase(args_.begin() + long(i), args_.begin() + long(i) + 2);
        } else if (args_[i].compare(0, with_equals.size(), with_equals) == 0) {
            found = args_[i].substr(with_equals.size());
            args_.erase(args_.begin() + long(i));
        } else {
            ++i;
        }
    }
    if (found && found->empty()) throw usage_error{name + " needs a value"};
    return found;
}

bool option_reader::flag(const std::string& name) {
    bool found = false;
    for (size_t i = 0; i < args_.size();) {
        if (args_[i] == name) {
            found = true;
            args_.erase(args_.begin() + long(i));
        } else {
            ++i;
        }
    }
    return found;
}

void option_reader::finish() const {
    if (!args_.empty()) throw usage_error{"unknown argument " + qel_host::in_quotes(args_.front())};
}

std::string default_plugin_directory() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "plugins";
    return (exe.parent_path().parent_path() / "plugins").string();
}

long parse_count(const std::string& option, const std::string& text, long min, long max) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || v < min || v > max)
        throw usage_error{option + " takes a whole number from " + std::to_string(min) + " to " +
                          std::to_string(max) + ", not " + qel_host::in_quotes(text)};
    return v;
}

}  // namespace qel_host_app
