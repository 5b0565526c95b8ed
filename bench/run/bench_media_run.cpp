// The demo run by the host at 512 x 512 with its frames written as PNG files
// (always), with a video beside them (--video, H.264 in MP4) and with an
// animated WebP (--animation): frames per second of each whole run, and,
// from the --stats table of a run with and without the video, what handing
// a frame to the video costs the frame loop (the "image output" step: the
// read-back and every hand-over), against the whole frame.
//
// The sample count (--samples, given every run: the demo's file asks for 4)
// is the benchmarks' argument. Output goes to a temporary folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "benchmark_gl.h"
#include "ratio_reporter.h"
#include "run/graph_command.h"
#include "run/media_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int run_frames = 120;
constexpr int sample_counts[] = {1, 4};  // the benchmarks' argument

// examples/demo.json without its pre-roll, whose computing (no frame
// written) every way would share.
const std::string& demo_graph() {
    static const std::string text = [] {
        std::ifstream in(QEL_SOURCE_DIR "/examples/demo.json");
        std::string graph((std::istreambuf_iterator<char>(in)), {});
        const std::string pre_roll = "\"pre_roll\": 240";
        const size_t at = graph.find(pre_roll);
        if (at != std::string::npos) graph.replace(at, pre_roll.size(), "\"pre_roll\": 0");
        return graph;
    }();
    return text;
}

std::string output_folder() { return (fs::temp_directory_path() / "qel_bench_media_run").string(); }

enum class beside { nothing, video, animation };

// The median of a row of the --stats table ("image output", "frame total"), in ms.
double stats_median(const std::string& table, const std::string& row) {
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(row, 0) != 0) continue;
        std::istringstream cells(line.substr(row.size()));
        std::string what;
        double median = 0.0;
        if (cells >> what >> median) return median;
    }
    return 0.0;
}

// The fastest of the repetitions' --stats medians, by benchmark name and row.
std::map<std::string, double>& stats_kept() {
    static std::map<std::string, double> kept;
    return kept;
}

void keep_fastest(const std::string& name, double ms) {
    double& kept = stats_kept()[name];
    if (ms > 0.0 && (kept == 0.0 || ms < kept)) kept = ms;
}

// Whole runs of the demo as `qel-host demo --frames 120 --size 512x512
// --samples N [--video F | --animation F] [--stats]`.
void demo_run(benchmark::State& state, beside media, bool stats) {
    const int samples = int(state.range(0));
    qel_host::graph_options options;
    options.plugin_directory = QEL_PLUGIN_DIR;
    options.settings = {{"--out", output_folder() + "/frames"}, {"--frames", std::to_string(run_frames)},
                        {"--size", "512x512"}, {"--samples", std::to_string(samples)}};
    options.quiet = true;
    options.stats = stats;
    options.media = &qel_host::media_file_writers();
    if (media == beside::video) options.video = output_folder() + "/demo.mp4";
    if (media == beside::animation) options.animation = output_folder() + "/demo.webp";
    for (auto _ : state) {
        std::ostringstream out, err;
        if (qel_host::run_graph_text(demo_graph(), "demo graph", output_folder(), options, out, err) != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
        if (stats) {
            const std::string name = std::string(media == beside::video ? "video" : "png") + "/" + std::to_string(samples);
            keep_fastest("output/" + name, stats_median(out.str(), "image output"));
            keep_fastest("frame/" + name, stats_median(out.str(), "frame total"));
        }
    }
    fs::remove_all(output_folder());
}

void demo_as_png(benchmark::State& state) { demo_run(state, beside::nothing, false); }
void demo_as_png_and_video(benchmark::State& state) { demo_run(state, beside::video, false); }
void demo_as_png_and_animation(benchmark::State& state) { demo_run(state, beside::animation, false); }
void demo_timed_as_png(benchmark::State& state) { demo_run(state, beside::nothing, true); }
void demo_timed_as_png_and_video(benchmark::State& state) { demo_run(state, beside::video, true); }

void with_sample_counts(benchmark::internal::Benchmark* b) {
    for (int samples : sample_counts) b->Arg(samples);
    b->ArgName("samples")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
}

BENCHMARK(demo_as_png)->Apply(with_sample_counts);
BENCHMARK(demo_as_png_and_video)->Apply(with_sample_counts);
BENCHMARK(demo_as_png_and_animation)->Apply(with_sample_counts);
BENCHMARK(demo_timed_as_png)->Apply(with_sample_counts);
BENCHMARK(demo_timed_as_png_and_video)->Apply(with_sample_counts);

void print_ratios(const ratio_reporter& reporter, int samples) {
    const std::string arg = "/samples:" + std::to_string(samples), n = std::to_string(samples);
    const double png = reporter["demo_as_png" + arg], video = reporter["demo_as_png_and_video" + arg];
    const double animation = reporter["demo_as_png_and_animation" + arg];
    if (png <= 0.0 || video <= 0.0) {
        std::printf("\n%d sample%s per pixel: not measured\n", samples, samples == 1 ? "" : "s");
        return;
    }
    std::printf("\nthe demo, %d frames of 512x512, %d sample%s per pixel, fastest of the repetitions:\n", run_frames,
                samples, samples == 1 ? "" : "s");
    std::printf("  PNG frames:                  %6.1f frames per second\n", run_frames / png);
    std::printf("  PNG frames and H.264 video:  %6.1f frames per second, time %.2f x PNG's%s\n", run_frames / video,
                video / png, target_text(video / png, 1.15).c_str());
    if (animation > 0.0)
        std::printf("  PNG frames and WebP, 256 wide: %4.1f frames per second, time %.2f x PNG's\n", run_frames / animation,
                    animation / png);
    const double output_png = stats_kept()["output/png/" + n], output_video = stats_kept()["output/video/" + n];
    const double frame = stats_kept()["frame/video/" + n];
    if (output_png <= 0.0 || output_video <= 0.0 || frame <= 0.0) return;
    const double handover = std::max(0.0, output_video - output_png);
    std::printf("  --stats medians: image output %.3f ms with the video, %.3f ms without; the video's hand-over "
                "%.3f ms against a frame of %.3f ms: ratio %.3f%s\n",
                output_video, output_png, handover, frame, handover / frame, target_text(handover / frame, 0.1).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<qel_host::virtual_display> xvfb;  // one for every run, not one per run
    if (!open_benchmark_display("bench_media_run", xvfb)) return 0;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (int samples : sample_counts) print_ratios(reporter, samples);
    return 0;
}
