// Writing 512x512 frames: PNG files (frame_writer), an H.264 video
// (video_writer), both at once, and a small animated WebP; and what a frame
// loop pays per submit while the video encoder works behind it. Output goes
// to a temporary folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ratio_reporter.h"
#include "render/animation_writer.h"
#include "render/frame_writer.h"
#include "render/video_writer.h"

namespace {

namespace fs = std::filesystem;
using qel_host::rgba_image;
using clock_type = std::chrono::steady_clock;

constexpr int side = 512;
constexpr int run_frames = 60;
constexpr double rate = 30.0;

// Frames like the demo's: a dark gradient, a ring, and soft dots that drift
// from frame to frame, so that each frame differs from the one before.
rgba_image demo_like_frame(int n) {
    rgba_image img(side, side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double dx = x - side / 2.0, dy = y - side / 2.0, r = std::sqrt(dx * dx + dy * dy);
            const double ring = std::exp(-std::pow((r - 170.0) / 6.0, 2));
            uint8_t* p = img.at(x, y);
            p[0] = uint8_t(std::fmin(255.0, 20 + 220 * ring));
            p[1] = uint8_t(std::fmin(255.0, 22 + 170 * ring));
            p[2] = uint8_t(std::fmin(255.0, 30 + y / 16 + 40 * ring));
            p[3] = 255;
        }
    }
    for (int dot = 0; dot < 400; ++dot) {
        const int cx = int(side / 2 + 150 * std::sin(dot * 1.7 + n * 0.05)), cy = int(side / 2 - (dot * 37 + n * 4) % 300);
        for (int y = std::max(0, cy - 4); y < std::min(side, cy + 5); ++y)
            for (int x = std::max(0, cx - 4); x < std::min(side, cx + 5); ++x) {
                uint8_t* p = img.at(x, y);
                p[0] = uint8_t(std::min(255, p[0] + 90));
                p[1] = uint8_t(std::min(255, p[1] + 50));
            }
    }
    return img;
}

const std::vector<rgba_image>& frames() {
    static const std::vector<rgba_image> all = [] {
        std::vector<rgba_image> made;
        for (int n = 0; n < run_frames; ++n) made.push_back(demo_like_frame(n));
        return made;
    }();
    return all;
}

fs::path output_folder() {
    const fs::path dir = fs::temp_directory_path() / "qel_bench_media";
    fs::create_directories(dir);
    return dir;
}

std::string frame_path(int n) { return (output_folder() / ("frame_" + std::to_string(1000 + n) + ".png")).string(); }
std::string video_path(const char* extension = ".mp4") { return (output_folder() / "run").string() + extension; }

// One whole run of frames handed to the outputs, finished.
// `video`: the video file's extension, or null for none.
void write_run(benchmark::State& state, bool png, const char* video) {
    frames();
    for (auto _ : state) {
        std::unique_ptr<qel_host::frame_writer> pngs;
        std::unique_ptr<qel_host::video_writer> mp4;
        if (png) pngs = std::make_unique<qel_host::frame_writer>();
        if (video) mp4 = std::make_unique<qel_host::video_writer>(video_path(video), side, side, rate);
        for (int n = 0; n < run_frames; ++n) {
            if (pngs) pngs->submit(frame_path(n), frames()[size_t(n)]);
            if (mp4) mp4->submit(frames()[size_t(n)]);
        }
        if (pngs) pngs->finish();
        if (mp4) mp4->finish();
    }
}

void frames_as_png(benchmark::State& state) { write_run(state, true, nullptr); }
void frames_as_video(benchmark::State& state) { write_run(state, false, ".mp4"); }
void frames_as_png_and_video(benchmark::State& state) { write_run(state, true, ".mp4"); }
void frames_as_webm_video(benchmark::State& state) { write_run(state, false, ".webm"); }

void frames_as_animation(benchmark::State& state) {
    frames();
    for (auto _ : state) {
        qel_host::animation_writer webp((output_folder() / "run.webp").string(), side, side, rate, 256);
        for (const rgba_image& frame : frames()) webp.submit(frame);
        webp.finish();
    }
}

// A frame loop that takes longer per frame than the encoder (1.5 times its
// time per frame, measured first), as a drawn frame does; it waits out the
// frame's drawing as the host waits on a GL driver's threads. Only the
// submits are timed, the frame's copy included; the iteration time is the
// mean per submit.
void submit_in_a_paced_loop(benchmark::State& state) {
    frames();
    double encoder_seconds = 0;
    {
        const auto start = clock_type::now();
        qel_host::video_writer probe(video_path(), side, side, rate);
        for (int n = 0; n < 20; ++n) probe.submit(frames()[size_t(n)]);
        probe.finish();
        encoder_seconds = std::chrono::duration<double>(clock_type::now() - start).count() / 20;
    }
    const auto pace = std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(1.5 * encoder_seconds));
    for (auto _ : state) {
        qel_host::video_writer video(video_path(), side, side, rate);
        double submitting = 0;
        for (int n = 0; n < run_frames; ++n) {
            std::this_thread::sleep_for(pace);  // the frame's drawing
            const auto submit_start = clock_type::now();
            video.submit(frames()[size_t(n)]);
            submitting += std::chrono::duration<double>(clock_type::now() - submit_start).count();
        }
        video.finish();
        state.SetIterationTime(submitting / run_frames);
    }
    state.counters["encoder_ms_per_frame"] = encoder_seconds * 1e3;
}

BENCHMARK(frames_as_png)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(frames_as_video)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(frames_as_png_and_video)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(frames_as_webm_video)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(frames_as_animation)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(submit_in_a_paced_loop)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    ratio_reporter reporter;
    run_benchmarks(argc, argv, reporter);
    fs::remove_all(output_folder());
    const double png = reporter["frames_as_png"], video = reporter["frames_as_video"];
    const double both = reporter["frames_as_png_and_video"], webp = reporter["frames_as_animation"];
    const double webm = reporter["frames_as_webm_video"];
    if (png <= 0.0 || video <= 0.0 || both <= 0.0) return 0;
    std::printf("\n%d frames of %dx%d, fastest of the repetitions:\n", run_frames, side, side);
    std::printf("  PNG files (frame_writer):          %6.1f frames per second\n", run_frames / png);
    std::printf("  H.264 video (video_writer, .mp4):  %6.1f frames per second  (%.2f x PNG)\n", run_frames / video,
                png / video);
    std::printf("  both at once:                      %6.1f frames per second  (%.2f x PNG)\n", run_frames / both,
                png / both);
    if (webm > 0.0)
        std::printf("  VP9 video (.webm):                 %6.1f frames per second  (%.2f x PNG)\n", run_frames / webm,
                    png / webm);
    if (webp > 0.0)
        std::printf("  animated WebP, 256 wide:           %6.1f frames per second\n", run_frames / webp);
    const double submit = reporter["submit_in_a_paced_loop"], encode = video / run_frames;
    if (submit <= 0.0) return 0;
    std::printf("  a paced loop's time per submit: %.3f ms, the encoder's per frame %.3f ms: ratio %.3f%s\n",
                submit * 1e3, encode * 1e3, submit / encode, target_text(submit / encode, 0.1).c_str());
    return 0;
}
