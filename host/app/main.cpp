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
    "  demo [options]             render the built-in demo graph into out/demo/\n"
    "  help                       this text\n"
    "\n"
    "options of run and demo (they override the graph file's run settings):\n"
    "  --plugins DIR         a folder of libraries or one .so file, searched first (may be repeated)\n"
    "  --out DIR             where frames go (default: out/<graph file name>/, out/demo/ for demo):\n"
    "                        frame_NNNN.png and contact_sheet.png; files that an earlier run listed in\n"
    "                        DIR/.qel-host-files are removed first\n"
    "  --frames N            frames to render          --size WxH    image size, e.g. 512x512\n"
    "  --rate FPS            frames per second, or --frame-delta SECONDS per frame (one of the two)\n"
    "  --seed N              seed of the shared random source (default 1)\n"
    "  --distance D  --azimuth DEG  --elevation DEG  --fov DEG  --target X,Y,Z   the orbit camera\n"
    "  --blend additive|alpha   how particles and render outputs are blended\n"
    "  --sheet N             frames on the contact sheet (0: none)\n"
    "  --stats               time each module, the drawing and the image output per frame\n"
    "  --window              show the graph live in a window (needs an X display) instead of writing\n"
    "                        files, paced by the rate; left drag orbits, right drag or the wheel zooms,\n"
    "                        Escape or closing the window ends\n"
    "exports (one file of one frame, beside the frames unless --export-dir says otherwise):\n"
    "  --export-mesh INSTANCE.OUTPUT       a mesh output, named as the graph names it: blobs.mesh is the\n"
    "                                      output \"mesh\" of the module named \"blobs\" (not a file name)\n"
    "  --export-particles INSTANCE.OUTPUT  a particle-system output, e.g. emitter.particlesystem\n"
    "  --format obj|ply (meshes, default obj) | csv|ply (particles, default csv)\n"
    "  --export-frame N      the frame to export (0-based; default the last)\n"
    "  --export-dir DIR      where export files go; they are named INSTANCE.OUTPUT.frame_NNNN.FORMAT\n"
    "  --skip-parked         leave out particles of size 0 (parked: never born yet)\n"
    "limits:\n"
    "  --max-count N         the most elements (particles, rays, points) an input may ask for; a graph\n"
    "                        asking for more is refused before it runs (default 20000)\n"
    "\n"
    "exit status of run and demo: 0 done, 1 host failure, 2 invalid graph or options (nothing written),\n"
    "3 a module failed (earlier frames kept), 130 interrupted by Ctrl-C (every frame drawn kept)\n"
    "\n"
    "plug-in path: each --plugins DIR (a folder or one .so file; may be repeated), then the folders of\n"
    "QEL_PLUGIN_PATH (colon-separated), then <prefix>/lib/qel/plugins of an installed qel-host, then\n"
    "<build>/plugins when run from a build. A library found twice is taken from the first place.\n";

bool asks_for_help(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << usage;
        return 2;
    }
    const std::string command = args.front();
    args.erase(args.begin());
    if (asks_for_help(args)) {
        std::cout << usage;
        return 0;
    }
    try {
        if (command == "list") return qel_host_app::run_list(std::move(args));
        if (command == "run") return qel_host_app::run_run(std::move(args));
        if (command == "demo") return qel_host_app::run_demo(std::move(args));
        if (command == "validate") return qel_host_app::run_validate(std::move(args));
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
