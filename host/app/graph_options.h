// Reading the options of `run` and `demo` off the command line.
#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run_options.h"
#include "core/text.h"
#include "run/graph_command.h"
#include "run/run_settings.h"

namespace qel_host_app {

inline bool take_flag(option_reader& options, const char* option) { return options.flag(option); }
inline std::optional<std::string> take_text(option_reader& options, const char* option) {
    return options.value(option);
}
inline std::optional<std::string> take_once(option_reader& options, const char* option) {
    const std::vector<std::string> given = options.values(option);
    if (given.size() > 1)
        throw usage_error{std::string(option) + " is given " + std::to_string(given.size()) +
                          " times: a run makes one export of each kind; give it once"};
    return given.empty() ? std::nullopt : std::optional<std::string>(given.front());
}

// Takes every graph option out of `options`, wherever it stands. What is
// left is refused, unless `positional` is given: then the arguments that are
// not options (a graph file, "-") go there, in order, and one that looks like
// an option is refused.
inline qel_host::graph_options read_graph_options(option_reader& options,
                                                  std::vector<std::string>* positional = nullptr) {
    qel_host::graph_options g;
    const std::vector<std::string> plugins = options.values("--plugins");
    for (const std::string& name : qel_host::setting_options())  // run_settings_table.h
        if (auto v = options.value(name)) g.settings.emplace_back(name, *v);
#define QEL_TAKE_RUN_OPTION(heading, field, option, value, kind, help) g.field = take_##kind(options, option);
    QEL_RUN_OPTIONS(QEL_TAKE_RUN_OPTION)  // app/run_options.h
#undef QEL_TAKE_RUN_OPTION
    if (!positional) {
        options.finish();
    } else {
        for (std::string& arg : options.take_remaining()) {
            if (arg.size() > 1 && arg[0] == '-') throw usage_error{"unknown argument " + qel_host::in_quotes(arg)};
            positional->push_back(std::move(arg));
        }
    }
    g.plugin_directory = plugin_search_path(plugins, std::cerr);  // after the usage checks
    return g;
}

}  // namespace qel_host_app
