// The qel-host commands, each returning the process exit status, and the
// command-line options they share.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/plugin_path.h"

namespace qel_host_app {

// qel-host list [--plugins DIR] [--json]
int run_list(std::vector<std::string> args);

// qel-host run GRAPH.json [graph options]
int run_run(std::vector<std::string> args);

// qel-host demo [graph options]: the built-in demo graph, rendered
int run_demo(std::vector<std::string> args);

// qel-host validate [--time-limit SECONDS] [--memory-limit MiB] PLUGIN.so...: the checks before shipping a library
int run_validate(std::vector<std::string> args);

// Raised for a command line that cannot be followed (an unknown option, a
// value that does not fit, a place that does not exist); main prints it in
// one line with the hint to ask for --help, and exits with 2.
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
    // Every value of --name, in the order given.
    std::vector<std::string> values(const std::string& name);
    // Whether --name was given.
    bool flag(const std::string& name);
    // What is left after taking the known options (positional arguments),
    // taken out of the reader.
    std::vector<std::string> take_remaining() { return std::move(args_); }
    // Call after taking every known option: refuses what is left.
    void finish() const;

private:
    std::vector<std::string> args_;
};

// The plug-in path of a command: the --plugins places in the order given
// (folders or single .so files; each must exist), then the folders of
// QEL_PLUGIN_PATH (colon-separated; a missing one is skipped with a warning
// on `err`), then the installed plug-in folder <prefix>/lib/qel/plugins
// (this program being <prefix>/bin/qel-host), then <build>/plugins when
// this program runs from a build tree. Prints a warning on `err` for every
// library found more than once. Throws usage_error for a --plugins place
// that does not exist.
qel_host::plugin_path plugin_search_path(const std::vector<std::string>& given, std::ostream& err);

// A whole number in [min, max], or usage_error naming the option.
long parse_count(const std::string& option, const std::string& text, long min, long max);

}  // namespace qel_host_app
