// One capture cycle of a 256 x 256 render target (begin, clear, end: two
// context switches and the copy into the texture) against the same GL work
// without a render target: the clear and the copy into a texture of the same
// size done in the caller's own context. The ratio is the price of the
// offscreen buffer and its context switches. Both sides end in glFinish, so
// the driver's work is inside each measurement.
//
// Draws under $DISPLAY, or under a private Xvfb when there is none.
#include <benchmark/benchmark.h>

#include "benchmark_gl.h"
#include "ratio_reporter.h"

#include <GL/glew.h>

#include <cstdio>
#include <memory>

#include "render/gl_context.h"
#include "render_texture/render_texture.h"
#include "texture.h"
#include "render/virtual_display.h"

namespace {

constexpr int target_size = 256;

std::unique_ptr<qel_host::offscreen_gl_context> context;

void clear_target() {
    glViewport(0, 0, target_size, target_size);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void capture_cycle(benchmark::State& state) {
    qel_texture texture;
    texture.attach_render_target(target_size, target_size);
    if (!texture.is_valid) {
        state.SkipWithError("no render target on this display");
        return;
    }
    for (auto _ : state) {
        texture.begin_capture();
        clear_target();
        texture.end_capture();
        glFinish();
    }
    texture.release_render_target();
}
BENCHMARK(capture_cycle)->Unit(benchmark::kMicrosecond)->Repetitions(3);

void reference_same_work(benchmark::State& state) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, target_size, target_size, 0, GL_RGBA, GL_FLOAT, nullptr);
    for (auto _ : state) {
        clear_target();
        glBindTexture(GL_TEXTURE_2D, name);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, target_size, target_size);
        glFinish();
    }
    glDeleteTextures(1, &name);
}
BENCHMARK(reference_same_work)->Unit(benchmark::kMicrosecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<qel_host::virtual_display> xvfb;
    if (!open_benchmark_gl("bench_render_target", target_size, target_size, xvfb, context)) return 0;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter["capture_cycle"] > 0 && reporter["reference_same_work"] > 0) {
        std::printf("\nratio at %dx%d on %s:\n", target_size, target_size, context->renderer().c_str());
        std::printf("%-44s %8.3f ms / %8.3f ms = %5.2f\n", "capture cycle / same GL work in one context",
                    reporter["capture_cycle"] * 1e3, reporter["reference_same_work"] * 1e3,
                    reporter["capture_cycle"] / reporter["reference_same_work"]);
    }
    context.reset();
    xvfb.reset();
    return 0;
}
