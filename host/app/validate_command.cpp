// qel-host validate [--time-limit S] [--memory-limit MiB] PLUGIN.so...: the
// checks of core/plugin_validation.h on each file, one line per problem on
// stdout; exit status 0 when every file is clean, 1 otherwise, 2 for a wrong
// command line. --time-limit bounds each child process (default 30 s),
// --memory-limit its address space (default 4096 MiB; not applied in
// AddressSanitizer builds, which say so on standard error).
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "core/plugin_validation.h"
#include "core/text.h"
#include "render/gl_context.h"
#include "render/virtual_display.h"

namespace qel_host_app {

int run_validate(std::vector<std::string> args) {
    option_reader reader(std::move(args));
    qel_host::validation_options options;
    if (auto limit = reader.value("--time-limit"))
        options.time_limit_seconds = int(parse_count("--time-limit", *limit, 1, 3600));
    if (auto limit = reader.value("--memory-limit"))
        options.memory_limit_mib = int(parse_count("--memory-limit", *limit, 64, 1 << 20));
    const std::vector<std::string> files = reader.take_remaining();
    for (const std::string& f : files)
        if (f.rfind("--", 0) == 0) throw usage_error{"unknown argument '" + f + "'"};
    if (files.empty()) throw usage_error{"validate needs at least one plug-in file: qel-host validate PLUGIN.so..."};
    if (!qel_host::memory_limit_applies())  // said once the checks will run, not on a usage error
        std::cerr << "qel-host: validate: this build (AddressSanitizer) sets no memory limit on the checks\n";

    // Render modules draw into a small offscreen context of their child
    // process; a private X server, when there is no display, is started once
    // here so that a crashing child cannot leave one behind.
    std::unique_ptr<qel_host::virtual_display> xvfb;
    options.make_draw_context = [&xvfb]() -> std::shared_ptr<void> {
        return std::make_shared<qel_host::offscreen_gl_context>(64, 64);
    };
    try {
        if (!qel_host::has_display()) xvfb = std::make_unique<qel_host::virtual_display>();
    } catch (const std::exception& e) {
        options.make_draw_context = nullptr;
        std::cerr << "qel-host: validate: render modules are computed but not drawn: " << e.what() << "\n";
    }

    int status = 0;
    for (const std::string& file : files) {
        const std::vector<std::string> problems = qel_host::validate_plugin(file, options);
        for (const std::string& line : problems) std::cout << line << "\n";
        if (problems.empty())
            std::cout << qel_host::shown_path(file) << ": ok\n";
        else
            status = 1;
    }
    return status;
}

}  // namespace qel_host_app
