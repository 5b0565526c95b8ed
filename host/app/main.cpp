// qel-host: a stand-in for the module host. It loads the plug-in libraries,
// lists what they hold and runs their modules frame by frame.
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/commands.h"
#include "core/host_error.h"
#include "core/text.h"

namespace {

constexpr const char* usage =
    "usage: qel-host <command> [options]\n"
    "  list [--plugins DIR] [--json]            every library in DIR, its modules and parameters\n"
    "  run GRAPH.json [options]                 render a graph file frame by frame into PNG files\n"
    "  demo [options]                           render the built-in demo graph into out/demo/\n"
    "  options of run and demo (they override the graph file's run settings):\n"
    "    --plugins DIR  --out DIR  --frames N  --rate FPS | --frame-delta SECONDS  --size WxH  --seed N\n"
    "    --distance D  --azimuth DEG  --elevation DEG  --fov DEG  --target X,Y,Z  --blend additive|alpha\n"
    "    --sheet N  --stats  --window  --export-mesh INSTANCE.OUTPUT | --export-particles INSTANCE.OUTPUT\n"
    "    --format obj|ply|csv  --export-frame N\n"
    "    --max-count N  the most elements (particles, rays, points) an input may ask for; default 20000\n"
    "  exit status of run and demo: 0 done, 1 host failure, 2 invalid graph or options (nothing written),\n"
    "  3 a module failed (earlier frames kept)\n"
    "  help                                     this text\n"
    "DIR defaults to the plugins directory of this build (<program dir>/../plugins).\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << usage;
        return 2;
    }
    const std::string command = args.front();
    args.erase(args.begin());
    try {
        if (command == "list") return qel_host_app::run_list(std::move(args));
        if (command == "run") return qel_host_app::run_run(std::move(args));
        if (command == "demo") return qel_host_app::run_demo(std::move(args));
        if (command == "help" || command == "--help" || command == "-h") {
            std::cout << usage;
            return 0;
        }
        throw qel_host_app::usage_error{"unknown command " + qel_host::in_quotes(command)};
    } catch (const qel_host_app::usage_error& e) {
        std::cerr << "qel-host: " << e.message << "\n" << usage;
        return 2;
    } catch (const qel_host::host_error& e) {
        std::cerr << "qel-host: error: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "qel-host: error: " << e.what() << "\n";
        return 1;
    }
}
