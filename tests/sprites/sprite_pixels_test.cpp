// The sprite renderer on Mesa's software renderer: a known particle system
// with a known texture (left half white, right half green) drawn into the
// host's offscreen target, looking straight down, and read back. Where each
// sprite lands, how big it is and what colour it has are worked out here
// from the camera's geometry, not with the renderer's code.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <vector>

#include "pixel_fixture.h"
#include "sprite_rig.h"

namespace {

using namespace pixel_test;

constexpr double camera_distance = 4.0;
constexpr double fov_deg = 45.0;
const double focal = 1.0 / std::tan(fov_deg * M_PI / 360.0);

// Where the point (x, y, z) lands seen from (0, distance, 0) looking down:
// screen right is +x, screen up is -z, depth is distance - y.
pixel_position project(double x, double y, double z) {
    const double depth = camera_distance - y;
    return {(x * focal / depth + 1.0) * 0.5 * image_size, (1.0 - (-z * focal / depth)) * 0.5 * image_size};
}

// A square of world edge `edge` at height y spans this many pixels.
double edge_in_pixels(double edge, double y) { return edge * focal / (camera_distance - y) * 0.5 * image_size; }

constexpr rgb texture_left{255, 255, 255};  // white
constexpr rgb texture_right{0, 255, 0};     // green

rgb tinted(const rgb& texel, const color4& c, double alpha) {
    return {to_byte(texel.r / 255.0 * c.r * alpha), to_byte(texel.g / 255.0 * c.g * alpha),
            to_byte(texel.b / 255.0 * c.b * alpha)};
}

class SpritePixels : public gl_pixels {
protected:
    void SetUp() override {
        gl_pixels::SetUp();
        std::vector<unsigned char> pixels;
        for (int row = 0; row < 16; ++row)
            for (int col = 0; col < 16; ++col) {
                const rgb& c = col < 8 ? texture_left : texture_right;
                pixels.insert(pixels.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), 255});
            }
        texture_.create_gl_name();
        texture_.upload(pixels.data(), 16, 16, false, 4, GL_RGBA);
        ASSERT_TRUE(texture_.is_valid);
    }
    void TearDown() override { texture_.unload(); }

    qel_host::rgba_image draw(sprite_rig& rig) {
        rig.give_particles();
        rig.give_texture(texture_);
        begin(camera_from_above(float(camera_distance), float(fov_deg)));
        scene_.draw_render_output(qel_host::blend_mode::alpha, [&] { rig.module->render_output(); });
        return finish();
    }

    qel_texture texture_;
};

struct sprite_case {
    const char* what;
    float angle;      // turns
    float scale;      // the "size" input
    vector3 position;
    float size;
    color4 color;
    float age, lifetime;
};

// The sprite of `c` where its position projects: square, axis-aligned on
// screen, of the faded edge; its screen-right half shows the texture's left
// half (mirrored), its screen-left half the right; all tinted by the colour
// and faded alpha. Just outside the edge is background.
void expect_sprite(const qel_host::rgba_image& img, const sprite_case& c) {
    const double turn = c.angle * 2.0 * M_PI;
    const double x = c.scale * (c.position.x * std::cos(turn) - c.position.y * std::sin(turn));
    const double y = c.scale * (c.position.x * std::sin(turn) + c.position.y * std::cos(turn));
    const double z = c.scale * c.position.z;
    const double fade = 1.0 - c.age / c.lifetime;
    const pixel_position centre = project(x, y, z);
    const double edge = edge_in_pixels(c.size * fade * c.scale, y);
    ASSERT_GT(edge, 16.0) << "sprite too small to sample";
    const auto at = [&](double dx, double dy) {
        return pixel_at(img, {centre.column + dx * edge, centre.row + dy * edge});
    };
    const rgb right_half = tinted(texture_left, c.color, c.color.a * fade);
    const rgb left_half = tinted(texture_right, c.color, c.color.a * fade);
    for (double dy : {-0.4, 0.0, 0.4}) {
        SCOPED_TRACE("row offset " + std::to_string(dy));
        EXPECT_TRUE(near_rgb(at(0.25, dy), right_half, 3));
        EXPECT_TRUE(near_rgb(at(0.4, dy), right_half, 3));   // near the corners too: a square, not turned
        EXPECT_TRUE(near_rgb(at(-0.25, dy), left_half, 3));
        EXPECT_TRUE(near_rgb(at(-0.4, dy), left_half, 3));
    }
    for (auto [dx, dy] : {std::pair{0.6, 0.0}, {-0.6, 0.0}, {0.25, 0.6}, {-0.25, -0.6}, {0.6, 0.6}})
        EXPECT_TRUE(near_rgb(at(dx, dy), {0, 0, 0}, 1)) << "outside at " << dx << ", " << dy;
}

TEST_F(SpritePixels, SpritesLandWhereTheirPositionsProjectSquareMirroredAndTinted) {
    const sprite_case cases[] = {
        {"plain", 0.0f, 1.0f, {0.5f, 0.0f, -0.3f}, 0.8f, {1.0f, 0.5f, 0.25f, 1.0f}, 0.0f, 1.0f},
        {"rotated and scaled modelview", 0.125f, 1.5f, {0.4f, 0.0f, 0.3f}, 0.5f, {0.5f, 1.0f, 1.0f, 1.0f}, 0.0f, 2.0f},
        {"half its lifetime: half the size and half the alpha", 0.0f, 1.0f, {-0.6f, 0.0f, 0.2f}, 1.2f,
         {1.0f, 1.0f, 0.5f, 1.0f}, 1.0f, 2.0f},
    };
    for (const sprite_case& c : cases) {
        SCOPED_TRACE(c.what);
        sprite_rig rig;
        rig.set_angle(c.angle);
        rig.set_size(c.scale);
        rig.add_particle(c.position, c.color, c.size, c.age, c.lifetime);
        expect_sprite(draw(rig), c);
    }
}

TEST_F(SpritePixels, AParticleAtTheEndOfItsLifeOrWithLifetimeZeroLeavesNoMark) {
    sprite_rig rig;
    rig.add_particle({0.0f, 0.0f, 0.0f}, {1, 1, 1, 1}, 1.0f, 2.0f, 2.0f);
    rig.add_particle({0.5f, 0.0f, 0.5f}, {1, 1, 1, 1}, 1.0f, 0.0f, 0.0f);
    rig.add_particle({-0.5f, 0.0f, 0.5f}, {1, 1, 1, 1}, 1.0f, 1.0f, 0.0f);
    const qel_host::rgba_image img = draw(rig);
    int lit = 0;
    for (size_t i = 0; i < img.pixels.size(); i += 4) lit += img.pixels[i] || img.pixels[i + 1] || img.pixels[i + 2];
    EXPECT_EQ(lit, 0);
}

TEST_F(SpritePixels, MatricesAndMatrixModeAreAsBeforeTheDraw) {
    sprite_rig rig;
    rig.set_angle(0.3f);
    rig.set_size(2.0f);
    rig.add_particle({0.1f, 0.0f, 0.1f}, {1, 1, 1, 1}, 0.3f, 0.0f, 1.0f);
    rig.give_particles();
    rig.give_texture(texture_);
    begin(camera_from_above());
    scene_.draw_render_output(qel_host::blend_mode::additive, [&] {
        GLfloat before[3][16], after[3][16];
        const GLenum which[3] = {GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX, GL_TEXTURE_MATRIX};
        for (int k = 0; k < 3; ++k) glGetFloatv(which[k], before[k]);
        rig.module->render_output();
        for (int k = 0; k < 3; ++k) glGetFloatv(which[k], after[k]);
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 16; ++i) EXPECT_EQ(after[k][i], before[k][i]) << "matrix " << k << " element " << i;
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));  // a 2D texture's unbind disables it
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    });
    finish();
}

}  // namespace
