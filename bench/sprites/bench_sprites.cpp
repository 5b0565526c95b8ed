// The sprite renderer's own cost: its render_output against a minimal loop
// that issues the same GL calls for the same 100,000 particles, once with
// every GL entry point bound to a no-op sink (what the renderer itself adds)
// and once on the real driver into a 512 x 512 offscreen target, each draw
// finished with glFinish. Target: the renderer adds at most 10 % in both.
// Draws under $DISPLAY, or under a private Xvfb when there is none.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "render/gl_context.h"
#include "hosted_rig.h"
#include "ratio_reporter.h"
#include "recording_gl.h"
#include "module_table.h"
#include "sprite_renderer.h"
#include "render/virtual_display.h"

namespace {

constexpr uint32_t particle_count = 100000;
constexpr int frame_size = 512;

// The renderer in the tests' host stand-in, with its particles and texture.
struct sprite_scene : hosted_rig<create_sprite_renderer_module, qel_module_plugin> {
    dyn_array<qel_particle> particles{100};
    // Holds the address of the member above, so the scene must stay where it was built; `scene`
    // keeps it on the heap.
    qel_particlesystem system{0, &particles};
    // Name 1 is also the texture that set_up_driver_state() fills and minimal_loop() binds; the
    // three must agree.
    qel_texture texture{1, GL_TEXTURE_2D};

    sprite_scene() : hosted_rig(0) {
        std::srand(3);
        for (uint32_t i = 0; i < particle_count; ++i) {
            qel_particle& p = particles.at(i);
            const auto unit = [] { return std::rand() / double(RAND_MAX); };
            p.position = vector3(float(unit() * 2 - 1), float(unit() * 2 - 1), float(unit() * 2 - 1));
            p.color = color4(float(unit()), float(unit()), float(unit()), 1.0f);
            p.size = 0.02f;
            p.lifetime = 2.0f;
            // Ages run from 0 to the lifetime of 2, so the fade 1 - age / lifetime covers 1 down
            // to 0.
            p.age = float(unit() * 2.0);
        }
        module->particlesystem_param->set(system, 0);
        module->texture_param->set(texture, 0);
    }
};

std::unique_ptr<sprite_scene> scene;
std::unique_ptr<qel_host::offscreen_gl_context> context;

// The same GL calls as the renderer, written as plainly as they go.
void minimal_loop() {
    // Turning by 0 and scaling by 1 leave the matrix unchanged; the calls are made because their
    // cost is part of the comparison.
    const float angle = 0.0f, scale = 1.0f;
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glRotatef(angle * 360.0f, 0, 0, 1);
    glScalef(scale, scale, scale);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 1);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    // The projection stack does the multiplication: identity times projection times view, read
    // back into `view`. The push and pop around it restore the projection.
    float view[16], projection[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glLoadIdentity();
    glMultMatrixf(projection);
    glMultMatrixf(view);
    glGetFloatv(GL_PROJECTION_MATRIX, view);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // Matrices are column-major, so elements 0, 4, 8 are the row giving clip x and 1, 5, 9 the row
    // giving clip y. Half of y minus x points to a quad's upper left corner, half of their sum to
    // its upper right, which turns sprites to the screen. With the camera of set_up_driver_state()
    // the rows are (2, 0, 0) and (0, 2, 0), so a = (-1, 1, 0) and b = (1, 1, 0).
    const float ax = -0.5f * view[0] + 0.5f * view[1], ay = -0.5f * view[4] + 0.5f * view[5],
                az = -0.5f * view[8] + 0.5f * view[9];
    const float bx = 0.5f * view[0] + 0.5f * view[1], by = 0.5f * view[4] + 0.5f * view[5],
                bz = 0.5f * view[8] + 0.5f * view[9];
    const qel_particle* p = scene->particles.data;
    for (uint32_t i = 0; i < particle_count; ++i) {
        // At age 0.5, f is 0.75: the size of 0.02 becomes 0.015 and the alpha 0.75.
        const float f = 1.0f - p[i].age / p[i].lifetime;
        const float s = p[i].size * f;
        const vector3& c = p[i].position;
        glColor4f(p[i].color.r, p[i].color.g, p[i].color.b, p[i].color.a * f);
        // With the colour, each particle takes 11 GL calls, so one draw makes 1.1 million.
        glBegin(GL_QUADS);
        glTexCoord2f(1, 1);
        glVertex3f(c.x + s * ax, c.y + s * ay, c.z + s * az);
        glTexCoord2f(1, 0);
        glVertex3f(c.x - s * bx, c.y - s * by, c.z - s * bz);
        glTexCoord2f(0, 0);
        glVertex3f(c.x - s * ax, c.y - s * ay, c.z - s * az);
        glTexCoord2f(0, 1);
        glVertex3f(c.x + s * bx, c.y + s * by, c.z + s * bz);
        glEnd();
    }
    glDisable(GL_TEXTURE_2D);
    // The mode is still modelview here, so this pops the modelview push; the texture stack needs
    // its own mode selected first. A push left unmatched would pile up over the repeated draws and
    // overflow the stack.
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void renderer_draw() { scene->module->render_output(); }

template <void (*draw)()>
void on_sink(benchmark::State& state) {
    recording_gl::set_mode(recording_gl::mode::sink);
    for (auto _ : state) draw();
}

template <void (*draw)()>
void on_driver(benchmark::State& state) {
    // The reporter does not keep a skipped run, so its time reads as 0 and print_ratio() leaves
    // the line out.
    if (!context) {
        state.SkipWithError("no GL context");
        return;
    }
    // Set on every entry, because a sink benchmark run earlier leaves its own mode in place.
    recording_gl::set_mode(recording_gl::mode::forward);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        draw();
        // Waits inside the timed loop until drawing has ended; otherwise work still queued would
        // go unmeasured.
        glFinish();
    }
}

// The reporter files times under these names and main looks them up by the same strings; a name
// changed on one side only makes its ratio line vanish without an error.
BENCHMARK(on_sink<renderer_draw>)->Name("sprites_on_sink")->Unit(benchmark::kMillisecond);
BENCHMARK(on_sink<minimal_loop>)->Name("minimal_on_sink")->Unit(benchmark::kMillisecond);
BENCHMARK(on_driver<renderer_draw>)->Name("sprites_on_driver")->Unit(benchmark::kMillisecond);
BENCHMARK(on_driver<minimal_loop>)->Name("minimal_on_driver")->Unit(benchmark::kMillisecond);

void print_ratio(const ratio_reporter& r, const char* what, const std::string& ours, const std::string& reference) {
    if (r[ours] <= 0.0 || r[reference] <= 0.0) return;
    const double ratio = r[ours] / r[reference];
    std::printf("%-44s %8.3f ms / %8.3f ms = %5.2f%s\n", what, r[ours] * 1e3, r[reference] * 1e3, ratio,
                target_text(ratio, 1.10).c_str());
}

// The driver's view: a camera a little way back, the particles' cube in view,
// additive blending as the host would set it.
void set_up_driver_state() {
    glViewport(0, 0, frame_size, frame_size);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Half the width over the near distance is 0.1 / 0.2 = 0.5, so at the cube's front face, 3
    // units away, the view reaches 1.5 to each side and the cube's 1 fits.
    glFrustum(-0.1, 0.1, -0.1, 0.1, 0.2, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -4);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    const unsigned char white[4] = {255, 255, 255, 255};
    glBindTexture(GL_TEXTURE_2D, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // Only level 0 is uploaded, while the default minifying filter wants mipmaps; without this the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    recording_gl::start(recording_gl::mode::forward);
    std::unique_ptr<qel_host::virtual_display> xvfb;
    try {
        if (!qel_host::has_display()) xvfb = std::make_unique<qel_host::virtual_display>();
        context = std::make_unique<qel_host::offscreen_gl_context>(frame_size, frame_size);
        set_up_driver_state();
    } catch (const std::exception& e) {
        std::printf("bench_sprites: no GL context (%s); only the sink runs\n", e.what());
    }
    // Built before the benchmarks run, with or without a context, since both draw functions use it
    // unchecked.
    scene = std::make_unique<sprite_scene>();
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nratios at %u particles, %dx%d%s%s:\n", particle_count, frame_size, frame_size,
                context ? " on " : "", context ? context->renderer().c_str() : "");
    print_ratio(reporter, "sprite renderer / minimal loop, no-op GL", "sprites_on_sink", "minimal_on_sink");
    print_ratio(reporter, "sprite renderer / minimal loop, driver", "sprites_on_driver", "minimal_on_driver");
    // Released by hand because `scene` and `context` are globals: left alone, they would outlive
    // the local `xvfb`, and the context would lose its display before its own destruction.
    scene.reset();
    recording_gl::set_mode(recording_gl::mode::forward);
    context.reset();
    xvfb.reset();
    return 0;
}
