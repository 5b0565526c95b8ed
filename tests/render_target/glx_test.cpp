// The GLX half of the window-system layer on the X server (Linux only): the
// extensions the GLX backend reports, and the X error trap that keeps a
// refused request from ending the program.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <utility>
#include <vector>

#include "glx.h"
#include "pixel_fixture.h"
#include "render/gl_context.h"
#include "window_gl.h"

namespace {

using GlxLayer = pixel_test::suite_gl_context<64>;

// The GL flags are what GLEW found for the current context; the render
// target picks depth copies, float storage, rectangles, mipmaps and
// anisotropic filtering by them.
TEST_F(GlxLayer, TheBackendReportsTheGlExtensionsGlewFoundAndPixelBuffersWithGlx13) {
    window_gl::use(nullptr);
    const window_gl::extension_flags flags = window_gl::active().extensions();
    struct flag_case {
        const char* what;
        bool reported, expected;
    };
    const flag_case cases[] = {
        {"GL_ARB_depth_texture", flags.gl_arb_depth_texture, bool(GLEW_ARB_depth_texture)},
        {"GL_ATI_texture_float", flags.gl_ati_texture_float, bool(GLEW_ATI_texture_float)},
        {"GL_NV_texture_rectangle", flags.gl_nv_texture_rectangle, bool(GLEW_NV_texture_rectangle)},
        {"GL_SGIS_generate_mipmap", flags.gl_sgis_generate_mipmap, bool(GLEW_SGIS_generate_mipmap)},
        {"GL_EXT_texture_filter_anisotropic", flags.gl_ext_texture_filter_anisotropic,
         bool(GLEW_EXT_texture_filter_anisotropic)},
        {"pixel buffers", flags.wgl_arb_pbuffer, true},
        {"pixel formats", flags.wgl_arb_pixel_format, true},
        {"render to texture", flags.wgl_arb_render_texture, true},
    };
    for (const flag_case& c : cases) EXPECT_EQ(c.reported, c.expected) << c.what;
    // Mesa's llvmpipe has all four GL extensions: a backend reporting none
    // would pass the table above only on a driver without them.
    EXPECT_TRUE(flags.gl_arb_depth_texture && flags.gl_nv_texture_rectangle && flags.gl_sgis_generate_mipmap);
}

// A pixel buffer's texture attributes say which of its images can be bound
// (0: that image cannot) and are what the buffer reports back; binding
// copies into the texture bound in the caller's context, which stays current.
TEST_F(GlxLayer, APixelBufferBindsOnlyTheImagesItsAttributesName) {
    window_gl::use(nullptr);
    window_gl::backend& ws = window_gl::active();
    namespace w = window_gl;
    struct buffer_case {
        const char* what;
        std::vector<int> attributes;  // pairs, without the closing 0
        bool colour_binds, depth_binds;
        int target, format, mipmap;  // as the buffer reports them
    };
    const buffer_case cases[] = {
        {"no texture attributes", {}, false, false, 0, 0, 0},
        {"colour, 2D, RGBA, mipmapped",
         {w::texture_target_arb, w::texture_2d_arb, w::texture_format_arb, w::texture_rgba_arb, w::mipmap_texture_arb, 1},
         true, false, w::texture_2d_arb, w::texture_rgba_arb, 1},
        {"depth only, 2D",
         {w::texture_target_arb, w::texture_2d_arb, w::depth_texture_format_nv, w::texture_depth_component_nv},
         false, true, w::texture_2d_arb, 0, 0},
        {"a format without a target", {w::texture_format_arb, w::texture_rgb_arb}, false, false, 0, w::texture_rgb_arb, 0},
    };
    const w::device_context caller_dc = ws.current_dc();
    const w::gl_context caller_context = ws.current_context();
    const int formats_asked[] = {w::red_bits_arb, 8, w::green_bits_arb, 8, w::blue_bits_arb, 8, w::alpha_bits_arb, 8,
                                 w::depth_bits_arb, 24, w::draw_to_pbuffer_arb, 1, 0};
    int format = 0;
    unsigned found = 0;
    ASSERT_TRUE(ws.choose_pixel_format(caller_dc, formats_asked, nullptr, 1, &format, &found));
    ASSERT_EQ(found, 1u);
    for (const buffer_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> list = c.attributes;
        list.push_back(0);
        w::pbuffer buffer = ws.create_pbuffer(caller_dc, format, 32, 16, list.data());
        ASSERT_NE(buffer, nullptr);
        int value = -1;
        const std::pair<int, int> reported[] = {{w::pbuffer_width_arb, 32}, {w::pbuffer_height_arb, 16},
                                                {w::texture_target_arb, c.target}, {w::texture_format_arb, c.format},
                                                {w::mipmap_texture_arb, c.mipmap}};
        for (const auto& [attribute, expected] : reported) {
            EXPECT_TRUE(ws.query_pbuffer(buffer, attribute, &value)) << attribute;
            EXPECT_EQ(value, expected) << attribute;
        }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        EXPECT_EQ(ws.bind_tex_image(buffer, w::front_left_arb), c.colour_binds);
        EXPECT_EQ(ws.bind_tex_image(buffer, w::depth_component_nv), c.depth_binds);
        EXPECT_FALSE(ws.bind_tex_image(buffer, w::pbuffer_width_arb));  // no such image
        EXPECT_EQ(ws.current_context(), caller_context);
        EXPECT_EQ(ws.current_dc(), caller_dc);
        glDeleteTextures(1, &texture);
        const w::device_context buffer_dc = ws.get_pbuffer_dc(buffer);
        ASSERT_NE(buffer_dc, nullptr);
        EXPECT_NE(buffer_dc, caller_dc);
        // Drawing into the buffer: its surface is the current one.
        const w::gl_context drawing = ws.create_context(buffer_dc);
        ASSERT_NE(drawing, nullptr);
        ASSERT_TRUE(ws.make_current(buffer_dc, drawing));
        EXPECT_EQ(ws.current_dc(), buffer_dc);
        EXPECT_EQ(ws.current_context(), drawing);
        ASSERT_TRUE(ws.make_current(caller_dc, caller_context));
        EXPECT_TRUE(ws.delete_context(drawing));
        EXPECT_EQ(ws.release_pbuffer_dc(buffer, caller_dc), 0);  // not the buffer's
        EXPECT_EQ(ws.release_pbuffer_dc(buffer, buffer_dc), 1);
        EXPECT_TRUE(ws.destroy_pbuffer(buffer));
        EXPECT_FALSE(ws.destroy_pbuffer(buffer));  // once only
        EXPECT_EQ(ws.get_pbuffer_dc(buffer), nullptr);
        EXPECT_EQ(ws.release_pbuffer_dc(buffer, buffer_dc), 0);
        EXPECT_FALSE(ws.query_pbuffer(buffer, w::pbuffer_width_arb, &value));  // gone
    }
}

// What GLX cannot express or answer is refused, never answered with a
// format or a buffer that is not what was asked for.
TEST_F(GlxLayer, TheBackendRefusesRequestsItCannotAnswer) {
    window_gl::use(nullptr);
    window_gl::backend& ws = window_gl::active();
    namespace w = window_gl;
    const w::device_context dc = ws.current_dc();
    int not_a_surface = 0;
    const int plain[] = {w::red_bits_arb, 8, w::draw_to_pbuffer_arb, 1, 0};
    int format = 0;
    unsigned found = 0;
    ASSERT_TRUE(ws.choose_pixel_format(dc, plain, nullptr, 1, &format, &found));
    ASSERT_EQ(found, 1u);
    const int no_attributes[] = {0};
    // Mesa's first answer here is a configuration for pixel buffers and
    // pixmaps only, no window: it must be found again by its id.
    for (int side : {16, 1}) {  // one pixel is a size too
        const w::pbuffer made = ws.create_pbuffer(dc, format, side, side, no_attributes);
        EXPECT_NE(made, nullptr) << side;
        if (made) {
            EXPECT_TRUE(ws.destroy_pbuffer(made));
        }
    }

    struct choose_case {
        const char* what;
        w::device_context dc;
        std::vector<int> ints;
        std::vector<float> floats;  // empty: none given
        unsigned max_formats;
        bool answered;
        unsigned count;
    };
    const choose_case chooses[] = {
        {"a float attribute", dc, {w::red_bits_arb, 8, 0}, {float(w::red_bits_arb), 8.0f, 0.0f}, 1, false, 0},
        {"an empty float list", dc, {w::red_bits_arb, 8, 0}, {0.0f}, 1, true, 1},
        {"an attribute GLX has no word for", dc, {w::red_bits_arb, 8, w::pbuffer_largest_arb, 1, 0}, {}, 1, false, 0},
        {"a surface that is not one", &not_a_surface, {w::red_bits_arb, 8, 0}, {}, 1, false, 0},
        {"more bits than any format has", dc, {w::red_bits_arb, 64, 0}, {}, 1, true, 0},
        {"room for no format", dc, {w::red_bits_arb, 8, 0}, {}, 0, true, 0},
    };
    for (const choose_case& c : chooses) {
        SCOPED_TRACE(c.what);
        int formats[1] = {-1};
        unsigned count = 99;
        EXPECT_EQ(ws.choose_pixel_format(c.dc, c.ints.data(), c.floats.empty() ? nullptr : c.floats.data(),
                                         c.max_formats, formats, &count),
                  c.answered);
        if (c.answered) {
            EXPECT_EQ(count, c.count);
        }
    }

    struct attribute_case {
        const char* what;
        w::device_context dc;
        int format, layer, attribute;
        bool answered;
    };
    const attribute_case attributes[] = {
        {"red bits of the chosen format", dc, format, 0, w::red_bits_arb, true},
        {"another layer", dc, format, 1, w::red_bits_arb, false},
        {"a format that does not exist", dc, -5, 0, w::red_bits_arb, false},
        {"an attribute GLX has no answer for", dc, format, 0, w::draw_to_pbuffer_arb, false},
        {"a surface that is not one", &not_a_surface, format, 0, w::red_bits_arb, false},
    };
    for (const attribute_case& c : attributes) {
        SCOPED_TRACE(c.what);
        int value = -1;
        EXPECT_EQ(ws.get_pixel_format_attributes(c.dc, c.format, c.layer, 1, &c.attribute, &value), c.answered);
        if (c.answered) {
            EXPECT_GE(value, 8);
        }
    }

    struct buffer_case {
        const char* what;
        w::device_context dc;
        int format, width, height;
        std::vector<int> list;
    };
    const buffer_case buffers[] = {
        {"no width", dc, format, 0, 16, {0}},
        {"no height", dc, format, 16, 0, {0}},
        {"a negative height", dc, format, 16, -1, {0}},
        {"a format that does not exist", dc, -5, 16, 16, {0}},
        {"an attribute it has no word for", dc, format, 16, 16, {w::red_bits_arb, 8, 0}},
        {"a surface that is not one", &not_a_surface, format, 16, 16, {0}},
    };
    for (const buffer_case& c : buffers)
        EXPECT_EQ(ws.create_pbuffer(c.dc, c.format, c.width, c.height, c.list.data()), nullptr) << c.what;

    // A depth image named on a format without a depth buffer: the copy
    // fails, and the bind says so.
    const int depth_image[] = {w::texture_target_arb, w::texture_2d_arb, w::depth_texture_format_nv,
                               w::texture_depth_component_nv, 0};
    const w::pbuffer no_depth = ws.create_pbuffer(dc, format, 16, 16, depth_image);
    ASSERT_NE(no_depth, nullptr);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    EXPECT_FALSE(ws.bind_tex_image(no_depth, w::depth_component_nv));
    glDeleteTextures(1, &texture);
    EXPECT_TRUE(ws.destroy_pbuffer(no_depth));
}

// A destroyed pixel buffer is gone from the X server, not only from the
// backend's records: asking for it is refused.
TEST_F(GlxLayer, ADestroyedPixelBufferIsGoneFromTheServer) {
    Display* display = glXGetCurrentDisplay();
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RED_SIZE, 8, None};
    const GLXFBConfig config = window_gl::glx::choose_config(display, attributes);
    ASSERT_NE(config, nullptr);
    const GLXPbuffer buffer = window_gl::glx::create_pbuffer(display, config, 8, 8, false);
    ASSERT_NE(buffer, 0u);
    for (bool destroyed : {false, true}) {
        if (destroyed) window_gl::glx::destroy_pbuffer(display, buffer);
        window_gl::glx::x_error_trap trap(display);
        unsigned width = 0;
        glXQueryDrawable(display, buffer, GLX_WIDTH, &width);
        EXPECT_EQ(trap.failed(), destroyed);
        if (!destroyed) {
            EXPECT_EQ(width, 8u);
        }
    }
}

// Surfaces the caller made (not the backend's buffers) get one handle each,
// the same at every asking, making one current makes its drawables current
// and a context can be made on one; with no surface and no context, none is
// current afterwards.
TEST_F(GlxLayer, TheCallersSurfacesHaveAHandleEachAndNothingCanBeMadeCurrent) {
    window_gl::use(nullptr);
    window_gl::backend& ws = window_gl::active();
    qel_host::offscreen_gl_context second(32, 32);  // current once made
    context_->make_current();
    struct surface {
        window_gl::device_context dc;
        window_gl::gl_context context;
        GLXDrawable draw, read;
    };
    auto now = [&] {
        return surface{ws.current_dc(), ws.current_context(), glXGetCurrentDrawable(), glXGetCurrentReadDrawable()};
    };
    const surface first_surface = now();
    second.make_current();
    const surface second_surface = now();
    // A third surface on the first one's display: a pixel buffer of its
    // configuration, drawn with its context.
    context_->make_current();
    Display* display = glXGetCurrentDisplay();
    int config_id = 0;
    glXQueryContext(display, glXGetCurrentContext(), GLX_FBCONFIG_ID, &config_id);
    const GLXFBConfig config = window_gl::glx::config_by_id(display, config_id);
    ASSERT_NE(config, nullptr);
    const GLXPbuffer same_display = window_gl::glx::create_pbuffer(display, config, 8, 8, false);
    ASSERT_NE(same_display, 0u);
    ASSERT_TRUE(window_gl::glx::make_current(display, same_display, same_display, glXGetCurrentContext()));
    const surface third_surface = now();
    // And one drawing there but reading from the first.
    ASSERT_TRUE(window_gl::glx::make_current(display, same_display, first_surface.draw, glXGetCurrentContext()));
    const surface fourth_surface = now();
    ASSERT_NE(first_surface.draw, second_surface.draw);
    const surface all[] = {first_surface, second_surface, third_surface, fourth_surface};
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i + 1; j < 4; ++j) EXPECT_NE(all[i].dc, all[j].dc) << i << " and " << j;
    for (const surface& s : {first_surface, second_surface, third_surface, fourth_surface, first_surface}) {
        ASSERT_TRUE(ws.make_current(s.dc, s.context));
        EXPECT_EQ(glXGetCurrentDrawable(), s.draw);
        EXPECT_EQ(glXGetCurrentReadDrawable(), s.read);
        EXPECT_EQ(ws.current_dc(), s.dc);  // the same handle again
        EXPECT_EQ(ws.current_context(), s.context);
    }
    // A context made on the caller's surface draws there; the caller's own
    // context is not the backend's to delete.
    const window_gl::gl_context made = ws.create_context(first_surface.dc);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(ws.make_current(first_surface.dc, made));
    EXPECT_EQ(ws.current_context(), made);
    EXPECT_EQ(glXGetCurrentDrawable(), first_surface.draw);
    EXPECT_TRUE(ws.make_current(first_surface.dc, first_surface.context));
    EXPECT_TRUE(ws.delete_context(made));
    EXPECT_FALSE(ws.delete_context(made));  // deleted once only
    EXPECT_FALSE(ws.delete_context(first_surface.context));

    EXPECT_TRUE(ws.make_current(nullptr, nullptr));
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
    EXPECT_EQ(ws.current_dc(), nullptr);
    EXPECT_EQ(ws.current_context(), nullptr);
    ASSERT_TRUE(ws.make_current(first_surface.dc, first_surface.context));
    window_gl::glx::destroy_pbuffer(display, same_display);
}

int handler_before_calls = 0;
int handler_before(Display*, XErrorEvent*) {
    ++handler_before_calls;
    return 0;
}

// A request the server refuses under the trap is reported by failed() and
// reaches no other handler; one it grants is not; the handler installed
// before the trap is the one in force afterwards.
TEST_F(GlxLayer, TheErrorTrapTurnsARefusedRequestIntoAFailureAndPutsTheHandlerBack) {
    Display* display = glXGetCurrentDisplay();
    ASSERT_NE(display, nullptr);
    struct request_case {
        const char* what;
        bool refused;
    };
    const request_case cases[] = {
        {"freeing a pixmap that does not exist", true},
        {"freeing a pixmap just made", false},
    };
    for (const request_case& c : cases) {
        SCOPED_TRACE(c.what);
        handler_before_calls = 0;
        auto* outside = XSetErrorHandler(handler_before);
        bool failed = false;
        {
            window_gl::glx::x_error_trap trap(display);
            const Pixmap pixmap = c.refused ? Pixmap(0x7fffff0) : XCreatePixmap(display, DefaultRootWindow(display), 4, 4, 24);
            XFreePixmap(display, pixmap);
            failed = trap.failed();
        }
        EXPECT_EQ(failed, c.refused);
        EXPECT_EQ(handler_before_calls, 0);
        EXPECT_EQ(XSetErrorHandler(outside), &handler_before);
    }
}

}  // namespace
