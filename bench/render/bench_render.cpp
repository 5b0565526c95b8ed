// The host's drawing against the least the same GL work can cost: each of
// our draws next to a bare loop that issues only the calls that put the same
// pixels on screen (no state saving, no checks of the record), in one run on
// one context; the ratios are printed at the end. Every measured draw ends in
// glFinish, so rasterisation is in both sides of each ratio.
//
// Draws under $DISPLAY, or under a private Xvfb when there is none.
#include <benchmark/benchmark.h>

#include "benchmark_gl.h"
#include "ratio_reporter.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/camera.h"
#include "render/gl_context.h"
#include "render/image.h"
#include "render/render_error.h"
#include "render/scene_renderer.h"
#include "render/virtual_display.h"

namespace {

constexpr int frame_size = 512;
// The grid has 61 x 101 = 6161 vertices and 60 x 100 x 2 = 12 000 faces; the label printed in main
// spells that face count out by hand, so change both together.
constexpr int sphere_rings = 60, sphere_sectors = 100;  // 12 000 triangles, like a busy metaballs frame
constexpr int particle_count = 5000;

// Opened in main and shared by the benchmarks. Being global, it would outlive main's virtual
// display if main did not reset it first.
std::unique_ptr<qel_host::offscreen_gl_context> context;
// Filled once by build_sphere and then shared, so a benchmark that changes it must put it back
// before it returns.
qel_mesh sphere;  // with normals
dyn_array<qel_particle> particles(particle_array_increment);

void build_sphere() {
    qel_mesh_content& m = *sphere.content;
    // Both loops include their end: column 100 repeats the positions of column 0 (up to rounding),
    // so the faces of the last sector need no wrap-around.
    for (int r = 0; r <= sphere_rings; ++r)
        for (int s = 0; s <= sphere_sectors; ++s) {
            const double theta = M_PI * r / sphere_rings, phi = 2 * M_PI * s / sphere_sectors;
            // A point on the unit sphere around the origin is also its own outward normal, so one
            // vector serves for both arrays.
            const vector3 n(float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)),
                            float(std::sin(theta) * std::sin(phi)));
            m.vertices.push_back(n);
            m.normals.push_back(n);
        }
    for (uint32_t r = 0; r < uint32_t(sphere_rings); ++r)
        for (uint32_t s = 0; s < uint32_t(sphere_sectors); ++s) {
            // a is a vertex and b the one below it in the next ring, 101 entries on. For r = 1, s
            // = 2, a is 103 and b is 204, giving faces (103, 204, 104) and (104, 204, 205). At
            // each pole one face of every pair has no area, but it still counts among the 12 000.
            const uint32_t a = r * (sphere_sectors + 1) + s, b = a + sphere_sectors + 1;
            m.faces.push_back({a, b, a + 1});
            m.faces.push_back({a + 1, b, b + 1});
        }
}

void build_particles() {
    for (int i = 0; i < particle_count; ++i) {
        qel_particle p;
        // Sines of the index instead of random numbers: the cloud stays within -1 to 1 on each
        // axis and is the same in every run.
        p.position = {float(std::sin(i * 0.37)), float(std::cos(i * 0.11)), float(std::sin(i * 0.07))};
        p.size = 0.05f;
        // Ages run from 0 to 0.99 against a lifetime of 2, so the fade factor in
        // reference_particles stays between 1 and 0.505 and no quad shrinks to nothing.
        p.age = float(i % 100) / 100.0f;
        p.lifetime = 2.0f;
        p.color = color4(1, 0.6, 0.2, 1);
        particles.push_back(p);
    }
}

qel_host::orbit_camera camera() {
    qel_host::orbit_camera c;
    c.distance = 3.5f;
    return c;
}

// The aspect of 1 holds only because the frame is square. Both sides take their view from
// camera(), so they cover the same pixels.
void begin_plain_frame() {
    const auto view = qel_host::view_matrix(camera());
    const auto projection = qel_host::projection_matrix(camera(), 1.0f);
    glViewport(0, 0, frame_size, frame_size);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.m);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view.m);
    glEnable(GL_DEPTH_TEST);
}

void draw_lit_mesh(benchmark::State& state) {
    // Built outside the loop, so that setting up the renderer is not timed.
    qel_host::scene_renderer scene;
    for (auto _ : state) {
        scene.begin_frame(camera(), frame_size, frame_size, color4(0, 0, 0, 1));
        scene.draw_mesh(*sphere.content, qel_host::mesh_style{});
        scene.end_frame();
        glFinish();
    }
}

void reference_lit_mesh(benchmark::State& state) {
    const qel_mesh_content& m = *sphere.content;
    // State is set once, ahead of the timed loop, and undone after it, because the next benchmarks
    // draw on the same context.
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    glEnable(GL_COLOR_MATERIAL);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    for (auto _ : state) {
        begin_plain_frame();
        glVertexPointer(3, GL_FLOAT, 0, m.vertices.data);
        glNormalPointer(GL_FLOAT, 0, m.normals.data);
        // Each face is read as three packed 32-bit indices: 12 000 faces make 36 000 indices.
        glDrawElements(GL_TRIANGLES, GLsizei(m.faces.count * 3), GL_UNSIGNED_INT, m.faces.data);
        glFinish();
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_NORMALIZE);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHTING);
}

// The same sphere with one bad face at the end: every good face is copied
// into the host's own index list first.
void draw_lit_mesh_one_bad_face(benchmark::State& state) {
    qel_mesh_content& m = *sphere.content;
    // The last index lies far beyond the 6161 vertices, which makes this face the bad one.
    m.faces.push_back({0, 1, 0xffffffffu});
    qel_host::scene_renderer scene;
    for (auto _ : state) {
        scene.begin_frame(camera(), frame_size, frame_size, color4(0, 0, 0, 1));
        scene.draw_mesh(m, qel_host::mesh_style{});
        scene.end_frame();
        glFinish();
    }
    // The library may call this function several times while it settles on an iteration count, and
    // other benchmarks pass the same list straight to GL, so the bad face must be gone after each
    // call.
    m.faces.count -= 1;
}

void draw_particles(benchmark::State& state) {
    qel_host::scene_renderer scene;
    const qel_particlesystem system{0, &particles};
    for (auto _ : state) {
        scene.begin_frame(camera(), frame_size, frame_size, color4(0, 0, 0, 1));
        scene.draw_particles(system, qel_host::blend_mode::additive);
        scene.end_frame();
        glFinish();
    }
}

// Quads prepared once, outside the loop: only the GL side of the work.
void reference_particles(benchmark::State& state) {
    const auto axes = qel_host::axes_of(camera());
    std::vector<float> positions, colors;
    for (uint32_t i = 0; i < particles.count; ++i) {
        const qel_particle& p = particles.data[i];
        // The quad shrinks with age: at age 0.5 of 2, f is 0.75 and the half-width h is 0.5 x 0.05
        // x 0.75 = 0.01875.
        const float f = 1 - p.age / p.lifetime, h = 0.5f * p.size * f;
        // Corners go round the edge of the quad, as GL_QUADS expects; swapping two neighbours
        // would draw a bow tie. Offsets along the camera's right and up axes turn each quad to
        // face the viewer.
        for (const float* s : {(const float[]){-1, -1}, (const float[]){1, -1}, (const float[]){1, 1}, (const float[]){-1, 1}}) {
            positions.push_back(p.position.x + h * (s[0] * axes.right.x + s[1] * axes.up.x));
            positions.push_back(p.position.y + h * (s[0] * axes.right.y + s[1] * axes.up.y));
            positions.push_back(p.position.z + h * (s[0] * axes.right.z + s[1] * axes.up.z));
            colors.insert(colors.end(), {p.color.r, p.color.g, p.color.b, p.color.a * f});
        }
    }
    glEnable(GL_BLEND);
    // Each quad adds its colour times its alpha to what is there, so the particles need no sorting
    // by depth.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    for (auto _ : state) {
        begin_plain_frame();
        glVertexPointer(3, GL_FLOAT, 0, positions.data());
        glColorPointer(4, GL_FLOAT, 0, colors.data());
        // Three floats per corner and four corners per particle: 60 000 floats give 20 000
        // vertices.
        glDrawArrays(GL_QUADS, 0, GLsizei(positions.size() / 3));
        glFinish();
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void read_frame(benchmark::State& state) {
    qel_host::rgba_image frame;
    for (auto _ : state) {
        qel_host::read_framebuffer(frame_size, frame_size, frame);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}

void reference_read_pixels(benchmark::State& state) {
    std::vector<uint8_t> pixels(size_t(frame_size) * frame_size * 4);
    // A row is 512 x 4 = 2048 bytes, a multiple of every alignment GL allows, so the rows are
    // packed without gaps either way.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (auto _ : state) {
        // Reading into client memory returns only once the pixels have arrived, so no glFinish is
        // needed here.
        glReadPixels(0, 0, frame_size, frame_size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}

void write_frame_png(benchmark::State& state) {
    // This encodes whatever the previous benchmark left in the framebuffer. Running it alone
    // through a filter can therefore give a different picture, and with it a different encoding
    // time.
    const qel_host::rgba_image frame = qel_host::read_framebuffer(frame_size, frame_size);
    const std::string path = "/tmp/qel_bench_frame.png";
    for (auto _ : state) qel_host::write_png(path, frame);
    std::remove(path.c_str());
}

// A whole frame of the lit mesh, drawn and read back, on a context of its
// own with state.range(0) samples per pixel (resolved by read_frame).
void lit_mesh_frame_with_samples(benchmark::State& state) {
    qel_host::offscreen_options options;
    options.samples = int(state.range(0));
    try {
        // Declared before the renderer, so that the renderer is destroyed while its context still
        // exists.
        qel_host::offscreen_gl_context multisampled(frame_size, frame_size, options);
        qel_host::scene_renderer scene;
        qel_host::rgba_image frame;
        for (auto _ : state) {
            scene.begin_frame(camera(), frame_size, frame_size, color4(0, 0, 0, 1));
            scene.draw_mesh(*sphere.content, qel_host::mesh_style{});
            scene.end_frame();
            multisampled.read_frame(frame);
        }
    } catch (const qel_host::render_error& e) {
        state.SkipWithError(e.what());
    }
    // Placed after the try block so that it runs on failure too: later benchmarks, and main when
    // it asks for the renderer's name, need the shared context.
    context->make_current();
}

BENCHMARK(draw_lit_mesh)->Unit(benchmark::kMillisecond);
BENCHMARK(reference_lit_mesh)->Unit(benchmark::kMillisecond);
BENCHMARK(draw_lit_mesh_one_bad_face)->Unit(benchmark::kMillisecond);
BENCHMARK(draw_particles)->Unit(benchmark::kMillisecond);
BENCHMARK(reference_particles)->Unit(benchmark::kMillisecond);
BENCHMARK(read_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(reference_read_pixels)->Unit(benchmark::kMillisecond);
BENCHMARK(write_frame_png)->Unit(benchmark::kMillisecond);
// The arguments become part of the names, as in lit_mesh_frame_with_samples/4, and main looks the
// times up by those names.
BENCHMARK(lit_mesh_frame_with_samples)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);


void print_ratio(const ratio_reporter& r, const char* what, const std::string& ours, const std::string& reference) {
    // A time of zero or less on either side drops the line, which also keeps the division from a
    // zero reference.
    if (r[ours] <= 0.0 || r[reference] <= 0.0) return;
    // Times are multiplied by 1000 for display: 0.003 over 0.002 prints as 3.000 ms / 2.000 ms =
    // 1.50, and above 1 the first is the slower.
    std::printf("%-44s %8.3f ms / %8.3f ms = %5.2f\n", what, r[ours] * 1e3, r[reference] * 1e3, r[ours] / r[reference]);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<qel_host::virtual_display> xvfb;
    // Failing to open a display or context ends the program with status 0, so it does not count as
    // a failed run.
    if (!open_benchmark_gl("bench_render", frame_size, frame_size, xvfb, context)) return 0;
    build_sphere();
    build_particles();
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nratios at %dx%d on %s:\n", frame_size, frame_size, context->renderer().c_str());
    print_ratio(reporter, "lit mesh, 12000 faces / bare draw", "draw_lit_mesh", "reference_lit_mesh");
    print_ratio(reporter, "same with one bad face / bare draw", "draw_lit_mesh_one_bad_face", "reference_lit_mesh");
    print_ratio(reporter, "5000 particles / prepared quads", "draw_particles", "reference_particles");
    print_ratio(reporter, "frame read-back / bare glReadPixels", "read_frame", "reference_read_pixels");
    print_ratio(reporter, "lit mesh frame, 4 samples / 1 sample", "lit_mesh_frame_with_samples/4",
                "lit_mesh_frame_with_samples/1");
    release_mesh_content(sphere);
    particles.clear();
    // The context goes before the display it was opened on.
    context.reset();
    xvfb.reset();
    return 0;
}
