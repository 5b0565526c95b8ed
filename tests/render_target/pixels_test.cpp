// The render target on the platform's backend (GLX; WGL in the Windows
// build, tests/windows), drawn by Mesa's software renderer:
// an image is captured into the target (cleared to one colour, a rectangle
// of another in its lower left quarter), the target's texture is drawn over
// the whole main surface, and the pixels read back must show that image
// scaled up. Expected colours and positions are written out here, apart
// from the code under test. What the target makes in the window system is
// counted below the layer (window_system_objects.h): everything is freed
// with the target, and captures make nothing new.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <string>

#include "render/gl_context.h"
#include "current_surfaces.h"
#include "pixel_fixture.h"
#include "render/image.h"
#include "render_texture/render_texture.h"
#include "texture.h"
#include "window_gl.h"
#include "window_system_objects.h"

namespace {

constexpr int surface_size = 256;

struct rgb {
    float r, g, b;
};

struct picture {
    rgb background, shape;
};

const picture first_picture = {{0.2f, 0.4f, 0.6f}, {1.0f, 0.5f, 0.0f}};
const picture second_picture = {{0.0f, 0.8f, 0.2f}, {0.3f, 0.0f, 0.9f}};

int byte(float v) { return int(std::lround(v * 255.0f)); }

// Clears the current surface of width x height and fills the rectangle
// from a quarter to a half of each side (from the lower left corner).
void draw_picture(const picture& p, int width, int height) {
    glViewport(0, 0, width, height);
    glClearColor(p.background.r, p.background.g, p.background.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(p.shape.r, p.shape.g, p.shape.b);
    glBegin(GL_QUADS);
    glVertex2f(width / 4.0f, height / 4.0f);
    glVertex2f(width / 2.0f, height / 4.0f);
    glVertex2f(width / 2.0f, height / 2.0f);
    glVertex2f(width / 4.0f, height / 2.0f);
    glEnd();
}

class RenderTargetPixels : public pixel_test::suite_gl_context<surface_size> {
protected:
    void SetUp() override {
        window_gl::use(nullptr);  // the platform's own backend
        suite_gl_context::SetUp();
    }

    // One capture of `p`; the caller's context and surfaces are current
    // again afterwards.
    static void capture(qel_texture& texture, const picture& p) {
        const current_surfaces before = current_surfaces_now();
        const RenderTexture& rt = *texture.render_target;
        ASSERT_TRUE(texture.begin_capture());
        EXPECT_NE(current_surfaces_now().context, before.context);
        draw_picture(p, rt.buffer_width, rt.buffer_height);
        ASSERT_TRUE(texture.end_capture());
        const current_surfaces after = current_surfaces_now();
        EXPECT_EQ(after.context, before.context);
        EXPECT_EQ(after.draw, before.draw);
        EXPECT_EQ(after.read, before.read);
    }

    // The texture over the whole main surface, read back.
    static qel_host::rgba_image show(qel_texture& texture) {
        const RenderTexture& rt = *texture.render_target;
        glViewport(0, 0, surface_size, surface_size);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor4f(1, 1, 1, 1);
        texture.bind();
        // Rectangle textures are addressed in pixels.
        const bool rectangle = rt.texture_target == GL_TEXTURE_RECTANGLE_ARB;
        const float s = rectangle ? float(rt.buffer_width) : 1.0f, t = rectangle ? float(rt.buffer_height) : 1.0f;
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex2f(-1, -1);
        glTexCoord2f(s, 0), glVertex2f(1, -1);
        glTexCoord2f(s, t), glVertex2f(1, 1);
        glTexCoord2f(0, t), glVertex2f(-1, 1);
        glEnd();
        texture.unbind();
        return qel_host::read_framebuffer(surface_size, surface_size);
    }

    // The image shows `p` scaled to the whole surface: the shape in the
    // lower left quarter's upper right part, the background elsewhere
    // (above it too, which a flipped copy would get wrong).
    static void expect_picture(const qel_host::rgba_image& image, const picture& p) {
        struct probe {
            const char* where;
            int column, row_from_bottom;
            rgb want;
        };
        const probe probes[] = {
            {"inside the shape", 96, 96, p.shape},
            {"left of the shape", 32, 96, p.background},
            {"above the shape", 96, 160, p.background},
            {"right of the shape", 160, 96, p.background},
            {"upper right corner", 240, 240, p.background},
        };
        for (const probe& q : probes) {
            const uint8_t* got = image.at(q.column, surface_size - 1 - q.row_from_bottom);
            EXPECT_NEAR(got[0], byte(q.want.r), 2) << q.where;
            EXPECT_NEAR(got[1], byte(q.want.g), 2) << q.where;
            EXPECT_NEAR(got[2], byte(q.want.b), 2) << q.where;
        }
    }
};

TEST_F(RenderTargetPixels, TheTexturesTargetShowsWhatWasCapturedAndASecondCaptureReplacesIt) {
    qel_texture texture;
    texture.attach_render_target(256, 256);  // colour only, 8 bits, copy mode, sharing
    ASSERT_TRUE(texture.is_valid);
    EXPECT_EQ(texture.render_target->texture_target, unsigned(GL_TEXTURE_2D));
    EXPECT_GE(texture.render_target->red_bits, 8);
    EXPECT_GE(texture.render_target->alpha_bits, 8);
    capture(texture, first_picture);
    expect_picture(show(texture), first_picture);
    capture(texture, second_picture);
    expect_picture(show(texture), second_picture);
    texture.release_render_target();
}

struct target_case {
    const char* what;
    int width, height;
    int mode;  // 0 render-to-texture, 1 copy
};

TEST_F(RenderTargetPixels, BothModesShowTheCaptureOnSquareAndRectangleTargets) {
    const bool rectangles = window_gl::active().extensions().gl_nv_texture_rectangle;
    const target_case cases[] = {
        {"256 x 256, render-to-texture", 256, 256, 0},
        {"640 x 480, copy", 640, 480, 1},
        {"640 x 480, render-to-texture", 640, 480, 0},
        {"128 x 64, render-to-texture", 128, 64, 0},
    };
    for (const target_case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderTexture rt(c.width, c.height, true, false);
        ::testing::internal::CaptureStderr();
        const bool made = rt.Initialize(true, false, false, false, false, 8, 8, 8, 8, c.mode);
        const std::string messages = ::testing::internal::GetCapturedStderr();
        const bool rectangle = rt.is_rectangle;
        if (rectangle && !rectangles) {  // the flags do not allow it: the failure path
            EXPECT_FALSE(made);
            EXPECT_EQ(messages, "RenderTexture Error: ATI textures must be power-of-two-dimensioned.\n");
            continue;
        }
        ASSERT_TRUE(made) << messages;
        EXPECT_EQ(rt.texture_target, rectangle ? 0x84F5u : unsigned(GL_TEXTURE_2D));
        EXPECT_EQ(rt.buffer_width, c.width);
        EXPECT_EQ(rt.buffer_height, c.height);
        qel_texture texture;
        texture.render_target = &rt;
        capture(texture, first_picture);
        expect_picture(show(texture), first_picture);
        capture(texture, second_picture);
        expect_picture(show(texture), second_picture);
    }
}

TEST_F(RenderTargetPixels, FloatRequestsTakeTheFailurePathWithoutFloatConfigurations) {
#ifdef _WIN32
    if (window_gl::active().extensions().wgl_ati_pixel_format_float) GTEST_SKIP() << "this driver claims float buffers";
#else
    // The backend's claim against the server's own answer: an inverted claim
    // fails here instead of skipping the case.
    const bool server_has_float = server_has_float_pbuffer_configs();
    EXPECT_EQ(window_gl::active().extensions().wgl_ati_pixel_format_float, server_has_float);
    if (server_has_float) GTEST_SKIP() << "this server has float buffers";
#endif
    RenderTexture rt(256, 256, true, false);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(rt.Initialize(true, false, false, false, false, 32, 32, 32, 32, 1));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: RenderTexture requires the following unsupported OpenGL extensions: \n"
              "GL_NV_float_buffer or GL_ATI_pixel_format_float");
    EXPECT_FALSE(rt.initialized);
}

TEST_F(RenderTargetPixels, ADepthBufferAndStencilAreReadBackFromTheChosenConfiguration) {
    RenderTexture rt(64, 64, true, false);
    ASSERT_TRUE(rt.Initialize(true, true, true, false, false, 8, 8, 8, 8, 1));
    EXPECT_GE(rt.depth_bits, 24);
    EXPECT_GE(rt.stencil_bits, 8);
    qel_texture texture;
    texture.render_target = &rt;
    capture(texture, first_picture);
    expect_picture(show(texture), first_picture);
}

// How a target is given up: each way must free the same.
enum class release_way { destruction, invalidate, texture_release };

struct release_case {
    const char* what;
    int width, height;
    int mode;  // 0 render-to-texture, 1 copy
    bool depth_and_stencil;  // buffers of the target's own
    release_way way;
};

// The pixel buffer, its device context and every context made for the
// target (the buffer's own, and on GLX the helper that copies its image into
// the texture) are gone once the target is; none is freed out of order.
TEST_F(RenderTargetPixels, ReleasingATargetFreesItsPixelBufferAndContextsInTheWindowSystem) {
    const bool rectangles = window_gl::active().extensions().gl_nv_texture_rectangle;
    const release_case cases[] = {
        {"256 x 256 copy, destroyed", 256, 256, 1, false, release_way::destruction},
        {"256 x 256 render-to-texture, destroyed", 256, 256, 0, false, release_way::destruction},
        {"128 x 64 render-to-texture, invalidated", 128, 64, 0, false, release_way::invalidate},
        {"64 x 64 copy with depth and stencil, invalidated", 64, 64, 1, true, release_way::invalidate},
        {"64 x 64 copy, released by its texture", 64, 64, 1, false, release_way::texture_release},
    };
    for (const release_case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.width != c.height && !rectangles) continue;
        window_system_count count;
        {
            qel_texture texture;
            auto rt = std::make_unique<RenderTexture>(c.width, c.height, true, false);
            ASSERT_TRUE(rt->Initialize(true, c.depth_and_stencil, c.depth_and_stencil, false, false, 8, 8, 8, 8, c.mode));
            EXPECT_EQ(count.live().pbuffers, 1);
            EXPECT_GE(count.live().contexts, 1);
            texture.render_target = rt.get();
            capture(texture, first_picture);
            switch (c.way) {
            case release_way::destruction:
                texture.render_target = nullptr;
                rt.reset();
                break;
            case release_way::invalidate:
                EXPECT_TRUE(rt->Invalidate());
                break;
            case release_way::texture_release:
                rt.release();  // the texture owns it from here
                texture.release_render_target();
                break;
            }
            EXPECT_EQ(count.live(), window_system_objects{});
            texture.render_target = nullptr;
        }
        EXPECT_EQ(count.live(), window_system_objects{});
    }
}

// Capturing again and again makes no window-system object and no new
// handle for the caller's surface; during a capture no image of the buffer
// is bound (it is being drawn into), after it the wanted ones are.
TEST_F(RenderTargetPixels, RepeatedCapturesMakeNothingNewInTheWindowSystem) {
    const bool rectangles = window_gl::active().extensions().gl_nv_texture_rectangle;
    const target_case cases[] = {
        {"256 x 256, copy", 256, 256, 1},
        {"256 x 256, render-to-texture", 256, 256, 0},
        {"128 x 64, render-to-texture", 128, 64, 0},
    };
    for (const target_case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.width != c.height && !rectangles) continue;
        window_system_count count;
        RenderTexture rt(c.width, c.height, true, false);
        ASSERT_TRUE(rt.Initialize(true, false, false, false, false, 8, 8, 8, 8, c.mode));
        qel_texture texture;
        texture.render_target = &rt;
        capture(texture, first_picture);
        const window_system_objects after_first = count.live();
        const window_gl::device_context caller_surface = rt.saved_dc;
        const int bound_after_capture = binding_has_pbuffer_dcs_and_bound_images && c.mode == 0 ? 1 : 0;
        EXPECT_EQ(after_first.bound_images, bound_after_capture);
        for (int again = 0; again < 3; ++again) {
            ASSERT_TRUE(texture.begin_capture());
            EXPECT_EQ(count.live().bound_images, 0);
            draw_picture(second_picture, rt.buffer_width, rt.buffer_height);
            ASSERT_TRUE(texture.end_capture());
            EXPECT_EQ(count.live(), after_first) << "capture " << again + 2;
            EXPECT_EQ(rt.saved_dc, caller_surface) << "capture " << again + 2;
        }
        expect_picture(show(texture), second_picture);
        texture.render_target = nullptr;
    }
}

}  // namespace
