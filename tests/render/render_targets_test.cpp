// The host's render targets: a capture that draws, one whose drawing throws
// (the exception goes on and the host's context is current again), the
// depth buffer that meshes drawn into a texture need, and captures drawn
// with several samples, resolved into the texture.
#include "pixel_fixture.h"  // gtest and GLEW before GLX

#include <GL/glx.h>

#include <stdexcept>
#include <vector>

#include "render/gl_context.h"
#include "render/render_targets.h"
#include "texture/render_texture/render_texture.h"

namespace {

class RenderTargets : public pixel_test::gl_pixels {};

void clear_to(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

TEST_F(RenderTargets, AThrowingCaptureGivesTheHostItsContextBackAndTheNextCaptureWorks) {
    const GLXContext host = glXGetCurrentContext();
    qel_host::render_target_set set;
    qel_texture& t = set.attach(16, 16, "test target");
    ASSERT_TRUE(t.is_valid);
    ASSERT_NE(t.render_target, nullptr);
    EXPECT_EQ(t.render_target->texture_target, GLenum(GL_TEXTURE_2D));

    GLint depth_bits = 0;
    set.capture(t, [&] {
        EXPECT_NE(glXGetCurrentContext(), host);
        glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
        clear_to(1, 0, 0);
    });
    EXPECT_GT(depth_bits, 0) << "meshes drawn into the texture need a depth buffer";
    EXPECT_EQ(glXGetCurrentContext(), host);

    EXPECT_THROW(set.capture(t, [] { throw std::runtime_error("a module failed while drawing"); }), std::runtime_error);
    EXPECT_EQ(glXGetCurrentContext(), host);

    set.capture(t, [] { clear_to(0, 1, 0); });
    EXPECT_EQ(glXGetCurrentContext(), host);
    GLubyte texels[16 * 16 * 4] = {};
    t.bind();
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    t.unbind();
    EXPECT_EQ(texels[0], 0);
    EXPECT_EQ(texels[1], 255) << "the last capture's green";
    EXPECT_EQ(texels[2], 0);
}

constexpr int target_side = 32;

// The slanted edge captured into a target of a set drawing at `samples`,
// as the texture holds it afterwards.
qel_host::rgba_image captured_slanted_edge(int samples) {
    qel_host::render_target_set set(samples);
    qel_texture& t = set.attach(target_side, target_side, "sampled target");
    set.capture(t, [] { pixel_test::draw_slanted_edge_frame(target_side, target_side); });
    qel_host::rgba_image texels(target_side, target_side);
    t.bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.pixels.data());
    t.unbind();
    return texels;
}

class RenderTargetSamples : public pixel_test::gl_pixels {};

TEST_F(RenderTargetSamples, ACaptureAtFourSamplesSmoothsEdgesAndKeepsFlatAreas) {
    const qel_host::rgba_image one = captured_slanted_edge(1), four = captured_slanted_edge(4);
    const pixel_test::sampling_difference d = pixel_test::sampling_difference_of(one, four);
    EXPECT_GT(d.at_edges, target_side / 2) << "the edge crosses every row";
    EXPECT_EQ(d.in_flat_areas, 0);
    EXPECT_EQ(captured_slanted_edge(4).pixels, four.pixels) << "the same capture resolves to the same bytes";
}

// The target's samples live in its own context, where the names the host's
// context gives its own samples are given again: releasing the set must not
// take the host's away.
TEST_F(RenderTargetSamples, ReleasingTheTargetsLeavesTheHostsSamplesInPlace) {
    qel_host::offscreen_options four;
    four.samples = 4;
    qel_host::offscreen_gl_context host(target_side, target_side, four);
    const GLXContext mine = glXGetCurrentContext();
    captured_slanted_edge(4);
    ASSERT_EQ(glXGetCurrentContext(), mine);
    pixel_test::draw_slanted_edge_frame(target_side, target_side);
    qel_host::rgba_image frame;
    host.read_frame(frame);
    EXPECT_GT(pixel_test::intermediate_pixels(frame), target_side / 2) << "the host's frame is still multisampled";
}

}  // namespace
