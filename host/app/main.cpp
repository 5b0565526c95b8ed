// qel-host: a stand-in for the module host. It loads the plug-in libraries,
// lists what they hold and runs their modules frame by frame.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run_options.h"
#include "core/text.h"
#include "render/rasteriser_threads.h"

namespace {

// Turns the first command-line argument into a call of one command and that command's outcome into
// the exit status. main takes the command name off the arguments, answers any request for help
// before a command starts, then passes the rest to the matching run_ function, whose return value
// becomes the status. Commands report bad arguments by throwing usage_error, which ends here with
// status 2 and a short hint; other standard exceptions end with status 1.
constexpr const char* usage_head =
    "usage: qel-host <command> [options]      (qel-host <command> --help prints this too)\n"
    "\n"
    "  list [--plugins DIR] [--json | --markdown]\n"
    "      every library on the plug-in path, where it was found, its modules and their inputs and\n"
    "      outputs: type, default, the spec text's hint in words and what each does (--markdown: the\n"
    "      reference in docs/modules.md)\n"
    "  validate [--time-limit S] [--memory-limit MiB] PLUGIN.so...\n"
    "      check plug-in libraries before shipping them: exports, texts, specs, declarations,\n"
    "      defaults and a short life of every module; one line per problem, exit 1 if any;\n"
    "      each module runs in a process of its own, for at most S seconds (default 30) in\n"
    "      at most MiB of address space (default 4096)\n"
    "  run GRAPH.json [options]   render a graph file frame by frame into PNG files\n"
    "  run --settings-markdown    the run settings and exit statuses as tables (examples/README.md)\n"
    "  demo [options]             render the built-in demo graph into out/demo/\n"
    "  help                       this text\n"
    "  --version                  the version of qel-host and its libraries\n"
    "\n"
    "options of run and demo (they override the graph file's run settings):\n"
    "  --plugins DIR         a folder of libraries or one .so file, searched first (may be repeated)\n";

constexpr const char* usage_plugin_path =
    "plug-in path: each --plugins DIR (a folder or one .so file; may be repeated), then the folders of\n"
    "QEL_PLUGIN_PATH (colon-separated), then <prefix>/lib/qel/plugins of an installed qel-host, then\n"
    "<build>/plugins when run from a build. A library found twice is taken from the first place.\n";

// The usage text; the options of run and demo and the exit statuses come
// from their lists.
std::string usage() {
    // The settings text follows usage_head with no blank line between, so it continues the option
    // list that usage_head ends with. The std::string conversion lets + join the pieces.
    return std::string(usage_head) + qel_host_app::run_settings_usage() + qel_host_app::run_options_usage() + "\n" +
           qel_host_app::run_status_usage() + "\n" + usage_plugin_path;
}

// What a usage error ends with, instead of the whole usage.
constexpr const char* usage_hint = "run 'qel-host --help' for the commands and their options\n";

}  // namespace

int main(int argc, char** argv) {
    // Stands ahead of the dispatch, so it has taken effect before any command starts.
    qel_host::rasterise_on_drawing_thread_unless_asked();
    std::vector<std::string> args(argv + 1, argv + argc);
    // front() and erase() below need at least one element.
    if (args.empty()) {
        std::cerr << "qel-host: no command given\n" << usage_hint;
        return 2;
    }
    // A copy, not a reference, because the erase on the next line removes the element it came
    // from.
    const std::string command = args.front();
    args.erase(args.begin());
    const auto is_help = [](const std::string& a) { return a == "--help" || a == "-h"; };
    // --help or -h counts at any position: `run g.json --help` prints the usage, returns 0 and
    // renders nothing. The bare word help counts only as the command, so `run help` reaches
    // run_run.
    if (command == "help" || is_help(command) || std::any_of(args.begin(), args.end(), is_help)) {
        std::cout << usage();
        return 0;
    }
    try {
        // Each branch that moves args returns at once, so the emptied vector is not read again.
        if (command == "list") return qel_host_app::run_list(std::move(args));
        if (command == "run") return qel_host_app::run_run(std::move(args));
        if (command == "demo") return qel_host_app::run_demo(std::move(args));
        if (command == "validate") return qel_host_app::run_validate(std::move(args));
        if (command == "--version" || command == "version") {
            std::cout << "qel-host " << QEL_VERSION << "\n";
            return 0;
        }
        // Thrown inside the try, so an unknown command ends like a command's own usage error:
        // message, hint, status 2.
        throw qel_host_app::usage_error{"unknown command " + qel_host::in_quotes(command)};
    } catch (const qel_host_app::usage_error& e) {
        std::cerr << "qel-host: " << e.message << "\n" << usage_hint;
        return 2;
    } catch (const std::exception& e) {  // host_error and any other failure
        std::cerr << "qel-host: error: " << e.what() << "\n";
        return 1;
    }
}
