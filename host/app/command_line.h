// Command-line options shared by the qel-host commands.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qel_host_app {

// Raised for a command line that cannot be followed; main prints it with the usage.
struct usage_error {
    std::string message;
};

// Takes the options a command knows from `args` and refuses anything else.
// Value options are given as "--name VALUE" or "--name=VALUE".
class option_reader {
public:
    explicit option_reader(std::vector<std::string> args) : args_(std::move(args)) {}

    // The value of --name, if given (the last one counts).
    std::optional<std::string> value(const std::string& name);
    // Whether --name was given.
    bool flag(const std::string& name);
    // Call after taking every known option: refuses what is left.
    void finish() const;

private:
    std::vector<std::string> args_;
};

// <directory of this program>/../plugins: where the build puts the plug-ins.
std::string default_plugin_directory();

// A whole number in [min, max], or usage_error naming the option.
long parse_count(const std::string& option, const std::string& text, long min, long max);

}  // namespace qel_host_app
