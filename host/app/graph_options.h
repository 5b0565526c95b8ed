// Reading the options of `run` and `demo` off the command line.
#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "run/graph_command.h"
#include "run/run_settings.h"

namespace qel_host_app {

// Takes every graph option out of `options`, then refuses what is left.
inline qel_host::graph_options read_graph_options(option_reader& options) {
    qel_host::graph_options g;
    const std::vector<std::string> plugins = options.values("--plugins");
    for (const std::string& name : qel_host::setting_options())  // run_settings_table.h
        if (auto v = options.value(name)) g.settings.emplace_back(name, *v);
    g.export_mesh = options.value("--export-mesh");
    g.export_particles = options.value("--export-particles");
    g.format = options.value("--format");
    g.export_frame = options.value("--export-frame");
    g.export_dir = options.value("--export-dir");
    g.skip_parked = options.flag("--skip-parked");
    g.max_count = options.value("--max-count");
    g.stats = options.flag("--stats");
    g.window = options.flag("--window");
    options.finish();
    g.plugin_directory = plugin_search_path(plugins, std::cerr);  // after the usage checks
    return g;
}

}  // namespace qel_host_app
