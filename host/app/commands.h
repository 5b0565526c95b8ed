// The qel-host commands. Each returns the process exit status.
#pragma once

#include <string>
#include <vector>

namespace qel_host_app {

// qel-host list [--plugins DIR] [--json]
int run_list(std::vector<std::string> args);

// qel-host demo [--plugins DIR] [--out DIR] [--frames N]
int run_demo(std::vector<std::string> args);

}  // namespace qel_host_app
