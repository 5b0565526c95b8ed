// Frames per second of a whole 120-frame run at 512 x 512 (the demo's
// fountain, wind, size noise, metaballs and disc), with the frames written
// the older way (each encoded at zlib's default level and written before the
// next frame is drawn) and the current way (fast level, a small queue of
// encoding threads). Output goes to a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "benchmark_gl.h"
#include "ratio_reporter.h"
#include "render/image.h"
#include "run/frame_loop.h"
#include "run/graph_command.h"
#include "run/graph_runner.h"
#include "run/render_passes.h"
#include "run/run_outputs.h"

namespace {

constexpr int run_frames = 120;

constexpr const char* bench_graph = R"json({
  "modules": [
    {"name": "emitter", "library": "particlesystems.generators.fountain", "module": 0,
     "inputs": {"num_particles": 1500, "emitter_position": [0, 0.2, 0], "speed_x": 1.6, "speed_y": 1.6,
                "speed_z": 1.6, "color": [1.0, 0.55, 0.2, 0.9]}},
    {"name": "wind", "library": "particlesystems.generators.fountain", "module": 1, "inputs": {"wind": [0.5, 0.6, 0]}},
    {"name": "size_noise", "library": "particlesystems.generators.fountain", "module": 2},
    {"name": "blobs", "library": "mesh.generators.blobs", "module": 0},
    {"name": "disc", "library": "mesh.generators.shapes", "module": 3, "inputs": {"num_segments": 64}}
  ],
  "connections": [
    {"from": "emitter.particlesystem", "to": "wind.in_particlesystem"},
    {"from": "wind.particlesystem", "to": "size_noise.in_particlesystem"}
  ],
  "run": {"frames": 120, "rate": 30, "width": 512, "height": 512, "contact_sheet": 0,
          "camera": {"target": [0, 0.1, 0], "distance": 4.6, "azimuth": 30, "elevation": 28, "fov": 45}}
})json";

std::string output_folder() { return (std::filesystem::temp_directory_path() / "qel_bench_run").string(); }

// The older way of writing frames, kept here for the comparison: the steps
// of qel-host run (file read, options applied, GL context, resolution, graph
// built, the host's own frame step), but each frame read back, encoded at
// zlib's default level and written before the next one is drawn.
void run_writing_each_frame_in_turn(const std::string& folder) {
    using namespace qel_host;
    problem_list problems;
    const graph_file file = parse_graph_file(bench_graph, problems);
    graph_options options;
    options.settings = {{"--out", folder}};
    const run_request request = request_for(file, options, folder, problems);
    const draw_target target(request);
    const plugin_path plugins(QEL_PLUGIN_DIR);
    const graph_plan plan = resolve_graph(file, plugins, problems);
    if (!problems.empty()) throw std::runtime_error(problems.lines().front());
    std::srand(request.run.seed);
    render_passes passes(file, request.run.samples);
    built_graph built = build_graph(file, plan, plugins);
    passes.connect(file, plan, built, request.run.blend);
    frame_step step(file, plan, built, passes, request.run, false);
    std::filesystem::create_directories(folder);
    const run_settings& run = request.run;
    rgba_image image;
    for (int frame = 0; frame < run.frames; ++frame) {
        if (!step.run(run.frame_delta, run.camera, run.width, run.height)) throw std::runtime_error("a module threw");
        read_framebuffer(run.width, run.height, image);
        write_png(folder + "/" + frame_file_name(frame, run.frames), image, default_png_compression);
    }
    built.graph->release_all();
}

void run_writing_synchronously(benchmark::State& state) {
    for (auto _ : state) {
        try {
            run_writing_each_frame_in_turn(output_folder());
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    std::filesystem::remove_all(output_folder());
}

// The host's own run, frames written by its queue of encoding threads.
void run_writing_in_the_background(benchmark::State& state) {
    qel_host::graph_options options;
    options.plugin_directory = QEL_PLUGIN_DIR;
    options.settings = {{"--out", output_folder()}};
    for (auto _ : state) {
        std::ostringstream out, err;
        if (qel_host::run_graph_text(bench_graph, "bench graph", output_folder(), options, out, err) != 0) {
            state.SkipWithError(err.str().c_str());
            return;
        }
    }
    std::filesystem::remove_all(output_folder());
}

BENCHMARK(run_writing_synchronously)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(run_writing_in_the_background)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<qel_host::virtual_display> xvfb;  // one for every run, not one per run
    if (!open_benchmark_display("bench_run", xvfb)) return 0;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double before = reporter["run_writing_synchronously"], after = reporter["run_writing_in_the_background"];
    if (before <= 0.0 || after <= 0.0) return 0;
    std::printf("\n%d-frame run at 512x512, fastest of the repetitions:\n", run_frames);
    std::printf("  frames written synchronously, zlib level 6: %6.1f frames per second\n", run_frames / before);
    std::printf("  frames written by the queue, zlib level 1:  %6.1f frames per second\n", run_frames / after);
    std::printf("  speed-up %.2f%s\n", before / after, target_text(before / after, 1.5, true).c_str());
    return 0;
}
