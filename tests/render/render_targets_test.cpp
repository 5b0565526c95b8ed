// The host's render targets: a capture that draws, one whose drawing throws
// (the exception goes on and the host's context is current again), and the
// depth buffer that meshes drawn into a texture need.
#include "pixel_fixture.h"  // gtest and GLEW before GLX

#include <GL/glx.h>

#include <stdexcept>

#include "render/render_targets.h"
#include "texture/render_texture/render_texture.h"

namespace {

class render_targets : public pixel_test::gl_pixels {};

void clear_to(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

TEST_F(render_targets, a_throwing_capture_gives_the_host_its_context_back_and_the_next_capture_works) {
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

}  // namespace
