// Particle systems drawn by the host and render outputs drawn by their
// modules: positions, sizes, fades and the host's blending, read back from a
// real framebuffer, and the GL state handed back unchanged.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ground_square.h"
#include "pixel_fixture.h"

namespace {

using namespace pixel_test;
using qel_host::blend_mode;

// Each test opens a frame with begin, draws through scene_ and closes it with finish, then judges
// single pixels or the GL state. Points are chosen on the ground plane and turned into pixels by
// at, which assumes the same distance and field of view as the camera given to begin; with another
// camera it would read the wrong places. The render output tests pass a callable that draws,
// changes state or records it in place of a module.
constexpr float distance = 4.0f;
constexpr float fov = 45.0f;

pixel_position at(double x, double z) { return project_ground_point(x, z, distance, fov, image_size); }

qel_particle particle(float x, float z, float size, float age, float lifetime, color4 color) {
    qel_particle p;
    p.position = {x, 0, z};
    p.size = size;
    p.age = age;
    p.lifetime = lifetime;
    p.color = color;
    return p;
}

using ParticlePixels = gl_pixels;

TEST_F(ParticlePixels, ParticlesAreCameraFacingSquaresFadedByAge) {
    dyn_array<qel_particle> particles(particle_array_increment);
    particles.push_back(particle(-1.0f, 0.0f, 0.5f, 0.0f, 2.0f, color4(1, 0.5, 0, 1)));  // new: full size
    particles.push_back(particle(1.0f, 0.0f, 0.5f, 1.0f, 2.0f, color4(1, 0.5, 0, 1)));   // half-way: half size, alpha
    particles.push_back(particle(0.0f, 1.0f, 0.5f, 3.0f, 2.0f, color4(1, 1, 1, 1)));     // past its lifetime
    particles.push_back(particle(0.0f, -1.0f, 0.5f, 0.0f, 0.0f, color4(1, 1, 1, 1)));    // no lifetime
    particles.push_back(particle(0.0f, 0.0f, 0.5f, 0.0f, 2.0f, color4(1, 1, 1, 1)));
    particles.count = 4;  // the fifth is storage beyond the live particles
    const qel_particlesystem system{7, &particles};

    begin(camera_from_above(distance, fov));
    const uint32_t drawn = scene_.draw_particles(system, blend_mode::additive);
    const auto img = finish();
    // Only the first two count: the third is older than its lifetime, the fourth has a lifetime of
    // zero and the fifth lies past count.
    EXPECT_EQ(drawn, 2u);
    // Full size: edge 0.5, so 0.2 from the centre is inside and 0.3 outside.
    EXPECT_TRUE(near_rgb(pixel_at(img, at(-1.0, 0.0)), {255, 128, 0}));
    // This point is 0.28 from the centre but 0.2 along each axis: a square covers it, a disc of
    // the same width would not.
    EXPECT_TRUE(near_rgb(pixel_at(img, at(-1.2, 0.2)), {255, 128, 0}));
    EXPECT_TRUE(near_rgb(pixel_at(img, at(-1.3, 0.0)), {0, 0, 0}));
    // Half-way through its life: edge 0.25 and alpha 0.5, added to black.
    EXPECT_TRUE(near_rgb(pixel_at(img, at(1.0, 0.0)), {128, 64, 0}));
    // A full-size square would reach 0.25 and cover this point; the halved one ends at 0.125.
    EXPECT_TRUE(near_rgb(pixel_at(img, at(1.0, 0.18)), {0, 0, 0}));
    for (auto p : {at(0, 1), at(0, -1), at(0, 0)}) EXPECT_TRUE(near_rgb(pixel_at(img, p), {0, 0, 0}));
}

TEST_F(ParticlePixels, ASystemWithoutParticlesDrawsNothing) {
    dyn_array<qel_particle> empty(particle_array_increment);
    begin(camera_from_above(distance, fov));
    EXPECT_EQ(scene_.draw_particles({0, &empty}, blend_mode::additive), 0u);
    EXPECT_EQ(scene_.draw_particles({0, nullptr}, blend_mode::additive), 0u);
    finish();
}

// A render output that paints a square of the ground plane around the origin
// in a half-intensity colour, twice over.
void paint_square_twice() {
    // Two passes over the same spot tell the modes apart: adding gives 2 * 0.5 = 1 in red,
    // covering leaves 0.5. The sum also comes out short if the second pass is rejected for lying
    // at the same depth as the first.
    for (int pass = 0; pass < 2; ++pass) {
        glColor4f(0.5f, 0.25f, 0.0f, 1.0f);
        glBegin(GL_QUADS);
        for (const vector3& c : ground_square_corners) glVertex3f(c.x, c.y, c.z);
        glEnd();
    }
}

struct blend_case {
    const char* name;
    blend_mode blend;
    rgb expected_centre;
};

void PrintTo(const blend_case& c, std::ostream* os) { *os << c.name; }

// gl_pixels is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class RenderOutputBlending : public gl_pixels, public ::testing::WithParamInterface<blend_case> {};

TEST_P(RenderOutputBlending, TheHostBlendingAndCameraApply) {
    // The background's blue is 0.2 * 255 = 51: additive blending keeps it under the square, alpha
    // blending at full opacity replaces it with 0.
    begin(camera_from_above(distance, fov), color4(0, 0, 0.2, 1));
    scene_.draw_render_output(GetParam().blend, paint_square_twice);
    const auto img = finish();
    EXPECT_TRUE(near_rgb(pixel_at(img, at(0, 0)), GetParam().expected_centre));
    EXPECT_TRUE(near_rgb(pixel_at(img, at(0.6, 0)), {0, 0, 51}));  // outside the square
}

INSTANTIATE_TEST_SUITE_P(
    Blending, RenderOutputBlending,
    ::testing::Values(
        // Additive: both passes and the background add up.
        blend_case{"additive", blend_mode::additive, {255, 128, 51}},
        // Alpha: an opaque pass covers what was there.
        blend_case{"alpha", blend_mode::alpha, {128, 64, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

using RenderOutputState = gl_pixels;

TEST_F(RenderOutputState, IsRestoredAfterAModuleThatChangesItAndThrows) {
    begin(camera_from_above(distance, fov));
    GLfloat modelview[16], projection[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    auto unruly = [] {
        glEnable(GL_LIGHTING);
        glEnable(GL_TEXTURE_2D);
        glBlendFunc(GL_ONE, GL_ZERO);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_TEXTURE);
        glScalef(2, 2, 2);
        throw std::runtime_error("module failed mid-draw");
    };
    // The exception has to reach the caller, and the checks after it show that the state was put
    // back on the way out.
    EXPECT_THROW(scene_.draw_render_output(blend_mode::additive, unruly), std::runtime_error);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // The callable leaves GL_BLEND alone, so this checks that draw_render_output undoes its own
    // setting too.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLfloat after_modelview[16], after_projection[16], texture[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, after_modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, after_projection);
    glGetFloatv(GL_TEXTURE_MATRIX, texture);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(modelview[i], after_modelview[i]);
        EXPECT_EQ(projection[i], after_projection[i]);
        // Indices 0, 5, 10 and 15 are the diagonal, so this expects the identity, without the
        // callable's scaling by 2.
        EXPECT_EQ(texture[i], (i % 5 == 0) ? 1.0f : 0.0f);
    }
    finish();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderOutputState, TheModuleSeesTheFrameMatricesAndTheHostBlending) {
    begin(camera_from_above(distance, fov));
    GLfloat seen_modelview[16] = {0}, seen_projection[16] = {0};
    GLint src = 0, dst = 0;
    // Both start at the value the checks below refuse, so the test fails if the callable is not
    // run.
    GLboolean blend = GL_FALSE, depth_writes = GL_TRUE;
    // The state is read inside the call, because it is put back once the call ends.
    scene_.draw_render_output(blend_mode::alpha, [&] {
        glGetFloatv(GL_MODELVIEW_MATRIX, seen_modelview);
        glGetFloatv(GL_PROJECTION_MATRIX, seen_projection);
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        blend = glIsEnabled(GL_BLEND);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    });
    finish();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(seen_modelview[i], scene_.view().m[i]);
        EXPECT_EQ(seen_projection[i], scene_.projection().m[i]);
    }
    EXPECT_TRUE(blend);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    // With depth writes off, what the module draws cannot hide what is drawn after it.
    EXPECT_FALSE(depth_writes);
}

}  // namespace
