// Render textures in whole runs: the sprites show what the graph drew into
// their texture (not the soft dot), the modules drawn into a texture leave
// the frame unless "draw" is written, and every frame's capture replaces the
// one before.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/image.h"
#include "run/graph_command.h"
#include "run/graph_runner.h"
#include "pixel_fixture.h"
#include "run_fixture.h"

namespace {

using pixel_test::near_rgb;
using pixel_test::pixel_at;
using pixel_test::project_ground_point;
using pixel_test::rgb;

constexpr int frame_side = 256;
constexpr double main_distance = 4.0;     // the run's camera, straight down
constexpr double texture_distance = 3.0;  // the render texture's camera, straight down
constexpr double fov = 45.0;
constexpr double sprite_edge = 2.0;  // world units: the one sprite, at the origin
constexpr double ring_radius = 1.075;  // the middle of the disc's ring (radii 1 and 1.15)

// One sprite at the origin that never moves or visibly fades (a lifetime of
// 1e6 s), drawn by the sprite renderer with `texture`, over `extra` modules.
std::string sprite_graph(const std::string& texture, const std::string& extra, const std::string& run) {
    return R"({"modules": [)" + extra + R"(
      {"name": "spray", "library": "particlesystems.generators.fountain", "module": 0,
       "inputs": {"num_particles": 1, "speed_x": 0, "speed_y": 0, "speed_z": 0, "color": [1, 1, 1, 1],
                  "particle_size_base": )" + std::to_string(sprite_edge) + R"(, "particle_size_random_weight": 0,
                  "particle_lifetime_base": 1e6, "particle_lifetime_random_weight": 0}},
      {"name": "sprites", "library": "renderers.particlesystems.sprites", "module": 0,
       "inputs": {"texture": )" + texture + R"(}}],
     "connections": [{"from": "spray.particlesystem", "to": "sprites.particlesystem"}],
     "run": )" + run + "}";
}

std::string camera_from_above(double distance) {
    return R"({"target": [0, 0, 0], "distance": )" + std::to_string(distance) +
           R"(, "azimuth": 0, "elevation": 90, "fov": 45})";
}

std::string render_texture_of(const std::string& name, const std::string& clear) {
    return R"({"render": {"size": [256, 256], "draw": [")" + name + R"("], "clear": )" + clear + R"(, "camera": )" +
           camera_from_above(texture_distance) + "}}";
}

// Frame delta 2.5 s: the emitters park their particles in the first frame
// (ages below 2 s), and each is born in the second, at age 0.
std::string run_settings(int frames) {
    return R"({"frames": )" + std::to_string(frames) + R"(, "frame_delta": 2.5, "width": 256, "height": 256,
               "background": [0, 0, 0], "blend": "additive", "contact_sheet": 0, "camera": )" +
           camera_from_above(main_distance) + "}";
}

class RenderTextureRun : public run_test::graph_run {
protected:
    int run(const std::string& text) { return graph_run::run(text, dir_); }

    qel_host::rgba_image frame(int n) {
        return qel_host::read_png((dir_ / ("frame_000" + std::to_string(n) + ".png")).string());
    }
};

// A point at `radius` pixels from the middle of the frame, at `angle`.
pixel_test::pixel_position around_middle(double radius, double angle) {
    return {frame_side / 2.0 + radius * std::cos(angle), frame_side / 2.0 - radius * std::sin(angle)};
}

// How far from the sprite's middle, in frame pixels, a point of the render
// texture lands that lies `fraction` of the texture's half side from its
// middle: the sprite spans the texture exactly once.
double on_sprite(double fraction) {
    const double sprite_half = project_ground_point(sprite_edge / 2.0, 0.0, main_distance, fov, frame_side).column -
                               frame_side / 2.0;
    return fraction * sprite_half;
}

// The disc seen from above by the texture's camera: the middle of its ring
// as a fraction of the texture's half side.
double ring_in_texture() {
    return (project_ground_point(ring_radius, 0.0, texture_distance, fov, frame_side).column - frame_side / 2.0) /
           (frame_side / 2.0);
}

// The disc's ring in the main frame, outside the sprite on the four axes
// (the sprite's half side there is less than the ring's inner radius).
double ring_in_frame() {
    return project_ground_point(ring_radius, 0.0, main_distance, fov, frame_side).column - frame_side / 2.0;
}

// The soft dot's alpha (1 - r^2)^2 at `fraction` of its radius, white added on black.
int soft_dot_grey(double fraction) { return pixel_test::to_byte(std::pow(1.0 - fraction * fraction, 2.0)); }

struct sprite_case {
    const char* name;
    std::string texture;
    std::string disc_draw;  // "" or "\"draw\": true, "
    rgb on_sprite_ring;     // where the texture's ring lands on the sprite
    rgb sprite_middle;
    rgb frame_ring;         // the disc's own ring in the frame
};

void PrintTo(const sprite_case& c, std::ostream* os) { *os << c.name; }

class SpriteTexture : public RenderTextureRun, public ::testing::WithParamInterface<sprite_case> {};

TEST_P(SpriteTexture, TheSpriteShowsItsTextureAndTheFrameDrawsTheDiscWhenAsked) {
    const sprite_case& c = GetParam();
    const std::string disc = R"({"name": "disc", "library": "mesh.generators.shapes", "module": 3, )" + c.disc_draw +
                             R"("inputs": {"num_segments": 64}},)";
    ASSERT_EQ(run(sprite_graph(c.texture, disc, run_settings(2))), qel_host::run_ok) << err_.str();
    const qel_host::rgba_image image = frame(1);
    for (int k = 0; k < 8; ++k) {
        const double a = 2.0 * M_PI * (k + 0.5) / 8.0;
        EXPECT_TRUE(near_rgb(pixel_at(image, around_middle(on_sprite(ring_in_texture()), a)), c.on_sprite_ring, 6))
            << "the texture's ring on the sprite, angle " << k;
    }
    EXPECT_TRUE(near_rgb(pixel_at(image, around_middle(0.0, 0.0)), c.sprite_middle, 6)) << "the sprite's middle";
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(near_rgb(pixel_at(image, around_middle(ring_in_frame(), M_PI / 2.0 * k)), c.frame_ring, 6))
            << "the disc's ring in the frame, axis " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Textures, SpriteTexture,
    ::testing::Values(
        // The white disc, drawn only into the texture cleared to opaque
        // blue: white on the sprite where the texture has it, blue in its
        // hole where the soft dot would be white, absent from the frame.
        sprite_case{"render_texture", render_texture_of("disc", "[0, 0, 1, 1]"), "", {255, 255, 255}, {0, 0, 255},
                    {0, 0, 0}},
        sprite_case{"render_texture_and_the_frame", render_texture_of("disc", "[0, 0, 1, 1]"), R"("draw": true, )",
                    {255, 255, 255}, {0, 0, 255}, {255, 255, 255}},
        // Without a render texture the sprite is the white soft dot and the
        // disc is drawn in the frame.
        sprite_case{"soft_dot", R"({"sprite": "soft_dot"})", "",
                    {soft_dot_grey(ring_in_texture()), soft_dot_grey(ring_in_texture()), soft_dot_grey(ring_in_texture())},
                    {255, 255, 255}, {255, 255, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

// The texture draws a second emitter's one green particle (the host's square,
// as nothing consumes it) whose fade f = 1 - age / lifetime falls by a quarter
// a frame from its birth in frame 1. Drawn additively on clear black, the
// texture holds green f with alpha f^2; the sprite adds it on black times
// that alpha: green f^3. Each frame's value proves that frame's capture
// replaced the one before.
TEST_F(RenderTextureRun, EveryFrameCapturesAnew) {
    const std::string dot = R"({"name": "dot", "library": "particlesystems.generators.fountain", "module": 0,
       "inputs": {"num_particles": 1, "speed_x": 0, "speed_y": 0, "speed_z": 0, "color": [0, 1, 0, 1],
                  "particle_size_base": 10, "particle_size_random_weight": 0,
                  "particle_lifetime_base": 10, "particle_lifetime_random_weight": 0}},)";
    ASSERT_EQ(run(sprite_graph(render_texture_of("dot", "[0, 0, 0, 0]"), dot, run_settings(4))), qel_host::run_ok)
        << err_.str();
    EXPECT_EQ(err_.str().find("no renderer draws"), std::string::npos) << "the dot is drawn only into the texture";
    EXPECT_TRUE(near_rgb(pixel_at(frame(0), around_middle(0.0, 0.0)), {0, 0, 0}, 0)) << "frame 0: nothing born yet";
    for (int n = 1; n < 4; ++n) {
        const double f = 1.0 - 2.5 * (n - 1) / 10.0;
        EXPECT_TRUE(near_rgb(pixel_at(frame(n), around_middle(0.0, 0.0)), {0, pixel_test::to_byte(f * f * f), 0}, 3))
            << "frame " << n;
    }
}

}  // namespace
