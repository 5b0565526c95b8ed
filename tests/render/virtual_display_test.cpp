// Without a display the host starts its own Xvfb, draws on it, and stops it.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "render/gl_context.h"
#include "render/image.h"
#include "render/virtual_display.h"

namespace {

TEST(VirtualDisplay, ServesAnOffscreenContextAndRestoresDisplay) {
    const char* outer = std::getenv("DISPLAY");
    // Copied before unsetenv, because the string getenv points to may not survive a change to the
    // environment; outer is afterwards only tested for null.
    const std::string saved = outer ? outer : "";
    unsetenv("DISPLAY");
    ASSERT_FALSE(qel_host::has_display());
    {
        // Declared before gl, so gl is destroyed first, while its display is still there; the
        // check after the scope then sees the display gone.
        qel_host::virtual_display xvfb;
        ASSERT_TRUE(qel_host::has_display());
        EXPECT_EQ(std::string(std::getenv("DISPLAY")), xvfb.name());
        qel_host::offscreen_gl_context gl(16, 16);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(qel_host::read_framebuffer(16, 16).at(8, 8)[0], 255);
    }
    EXPECT_FALSE(qel_host::has_display());
    if (outer) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
