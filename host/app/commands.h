// The qel-host commands. Each returns the process exit status.
#pragma once

#include <string>
#include <vector>

namespace qel_host_app {

// qel-host list [--plugins DIR] [--json]
int run_list(std::vector<std::string> args);

// qel-host run GRAPH.json [graph options]
int run_run(std::vector<std::string> args);

// qel-host demo [graph options]: the built-in demo graph, rendered
int run_demo(std::vector<std::string> args);

// qel-host validate [--time-limit SECONDS] [--memory-limit MiB] PLUGIN.so...: the checks before shipping a library
int run_validate(std::vector<std::string> args);

}  // namespace qel_host_app
