// The WGL backend against Wine's WGL on Mesa: what the driver offers, and
// that the attribute lists reaching wglChoosePixelFormatARB and
// wglCreatePbufferARB are exactly those the render target hands the
// scriptable fake for the same requests (the lists the fake-backed tests of
// tests/render_target check), under the same extension flags.
//
// The lists are seen by putting recorders in GLEW's entry-point slots
// (__wglewChoosePixelFormatARB, __wglewCreatePbufferARB) that note the list
// and pass the call on to the driver.
#include <gtest/gtest.h>

#include <windows.h>

#include <GL/glew.h>
#include <GL/wglew.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fake_backend.h"
#include "pixel_fixture.h"
#include "render_texture/render_texture.h"

namespace {

std::vector<int> list_of(const int* list) {
    std::vector<int> out;
    if (!list) return out;
    for (; *list; list += 2) out.insert(out.end(), {list[0], list[1]});
    out.push_back(0);
    return out;
}

// What the driver was asked, through GLEW's slots.
struct driver_lists {
    std::vector<int> pixel_format;
    std::vector<int> pbuffer;
    bool pbuffer_asked = false;
};
driver_lists seen;
PFNWGLCHOOSEPIXELFORMATARBPROC driver_choose = nullptr;
PFNWGLCREATEPBUFFERARBPROC driver_create = nullptr;

BOOL WINAPI recording_choose(HDC dc, const int* ints, const FLOAT* floats, UINT max, int* formats, UINT* count) {
    seen.pixel_format = list_of(ints);
    return driver_choose(dc, ints, floats, max, formats, count);
}

HPBUFFERARB WINAPI recording_create(HDC dc, int format, int width, int height, const int* list) {
    seen.pbuffer = list_of(list);
    seen.pbuffer_asked = true;
    return driver_create(dc, format, width, height, list);
}

class WglBackend : public pixel_test::suite_gl_context<64> {
protected:
    void SetUp() override {
        suite_gl_context::SetUp();
        window_gl::use(nullptr);
        driver_choose = __wglewChoosePixelFormatARB;
        driver_create = __wglewCreatePbufferARB;
        ASSERT_NE(driver_choose, nullptr);
        ASSERT_NE(driver_create, nullptr);
        __wglewChoosePixelFormatARB = recording_choose;
        __wglewCreatePbufferARB = recording_create;
    }
    void TearDown() override {
        __wglewChoosePixelFormatARB = driver_choose;
        __wglewCreatePbufferARB = driver_create;
        window_gl::use(nullptr);
    }
};

TEST_F(WglBackend, TheDriverOffersPixelBuffersFormatsRenderToTextureAndRectangles) {
    const window_gl::extension_flags flags = window_gl::active().extensions();
    EXPECT_TRUE(flags.wgl_arb_pbuffer);
    EXPECT_TRUE(flags.wgl_arb_pixel_format);
    EXPECT_TRUE(flags.wgl_arb_render_texture);
    // Without it the pixel tests' rectangle targets would take the failure path.
    EXPECT_TRUE(flags.gl_nv_texture_rectangle);
    // Each flag is the driver's own word (Wine names the ATI float formats).
    EXPECT_EQ(flags.wgl_ati_pixel_format_float, bool(WGLEW_ATI_pixel_format_float));
    EXPECT_EQ(flags.wgl_arb_render_texture, bool(WGLEW_ARB_render_texture));
}

struct request {
    const char* what;
    int width, height;
    bool color, depth_texture;
    bool depth_buffer, stencil, mipmaps;
    int r, g, b, a, mode;
    bool made_by_this_driver;  // Wine on Mesa offers a format and a buffer for it
};

struct lists_and_result {
    std::vector<int> pixel_format, pbuffer;
    bool pbuffer_asked;
    bool made;
    std::string messages;
};

lists_and_result initialize_recording(const request& q) {
    seen = driver_lists{};
    RenderTexture rt(q.width, q.height, q.color, q.depth_texture);
    ::testing::internal::CaptureStderr();
    const bool made = rt.Initialize(true, q.depth_buffer, q.stencil, q.mipmaps, false, q.r, q.g, q.b, q.a, q.mode);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    return {seen.pixel_format, seen.pbuffer, seen.pbuffer_asked, made, messages};
}

TEST_F(WglBackend, PassesTheDriverTheListsTheFakeReceivesForTheSameRequests) {
    const request requests[] = {
        {"the texture's own call: 256 x 256, copy", 256, 256, true, false, false, false, false, 8, 8, 8, 8, 1, true},
        {"640 x 480, copy", 640, 480, true, false, false, false, false, 8, 8, 8, 8, 1, true},
        {"depth buffer and stencil, copy", 64, 64, true, false, true, true, false, 8, 8, 8, 8, 1, true},
        {"2D RGBA, render-to-texture", 256, 256, true, false, false, false, false, 8, 8, 8, 8, 0, true},
        {"rectangle RGBA, render-to-texture", 640, 480, true, false, false, false, false, 8, 8, 8, 8, 0, true},
        {"rectangle RGB, render-to-texture", 640, 480, true, false, false, false, false, 8, 8, 8, 0, 0, true},
        {"2D with mipmaps, render-to-texture", 256, 256, true, false, false, false, true, 8, 8, 8, 8, 0, true},
        {"colour and depth textures, render-to-texture", 256, 256, true, true, false, true, false, 8, 8, 8, 8, 0, true},
        {"float RGBA, copy", 256, 256, true, false, false, false, false, 32, 32, 32, 32, 1, false},
    };
    window_gl::fake_backend fake;
    fake.flags = window_gl::active().extensions();  // the same flags: the same path through Initialize
    for (const request& q : requests) {
        SCOPED_TRACE(q.what);
        window_gl::use(nullptr);
        const lists_and_result wgl = initialize_recording(q);

        fake.calls.clear();
        window_gl::use(&fake);
        const lists_and_result on_fake = initialize_recording(q);
        window_gl::use(nullptr);
        const window_gl::fake_backend::call* choose = fake.find("choose_pixel_format");
        const window_gl::fake_backend::call* create = fake.find("create_pbuffer");

        if (!choose) {  // a failure before any list was built: the driver saw none either
            EXPECT_TRUE(wgl.pixel_format.empty());
            EXPECT_EQ(wgl.messages, on_fake.messages);
            continue;
        }
        EXPECT_EQ(wgl.pixel_format, choose->list);
        if (wgl.pbuffer_asked) {
            ASSERT_NE(create, nullptr);
            EXPECT_EQ(wgl.pbuffer, create->list);
        }
        if (q.made_by_this_driver) {
            EXPECT_TRUE(wgl.made) << wgl.messages;
            EXPECT_TRUE(wgl.pbuffer_asked);
        }
    }
}

// On a driver that names the float pixel-format extensions but has no
// float format (Wine on Mesa, whose wglChoosePixelFormatARB refuses the
// float pixel type outright), a float request ends in one of the target's
// pixel-format failure lines, and nothing of it stays alive.
TEST_F(WglBackend, AFloatRequestWithoutAFloatFormatFailsWithItsLine) {
    const window_gl::extension_flags flags = window_gl::active().extensions();
    if (!flags.wgl_ati_pixel_format_float || flags.gl_nv_float_buffer) GTEST_SKIP() << "another float path";
    RenderTexture rt(256, 256, true, false);
    ::testing::internal::CaptureStderr();
    const bool made = rt.Initialize(true, false, false, false, false, 32, 32, 32, 32, 1);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    if (made) GTEST_SKIP() << "this driver has a float format";
    EXPECT_TRUE(messages == "RenderTexture::Initialize() creation error: wglChoosePixelFormatARB() failed.\n" ||
                messages == "RenderTexture::Initialize() creation error: Couldn't find a suitable pixel format.\n")
        << messages;
    EXPECT_FALSE(rt.initialized);
    EXPECT_EQ(rt.pbuffer, nullptr);
}

// Each operation answers what the driver answers: a buffer's real size and
// its format's bits, its surface released once, the buffer and a context
// destroyed once.
TEST_F(WglBackend, ABufferAnswersItsSizeAndFormatAndIsReleasedOnce) {
    namespace w = window_gl;
    w::backend& ws = w::active();
    const w::device_context dc = ws.current_dc();
    const int asked[] = {w::red_bits_arb, 8, w::green_bits_arb, 8, w::blue_bits_arb, 8, w::alpha_bits_arb, 8,
                         w::draw_to_pbuffer_arb, 1, 0};
    int format = 0;
    unsigned found = 0;
    ASSERT_TRUE(ws.choose_pixel_format(dc, asked, nullptr, 1, &format, &found));
    ASSERT_EQ(found, 1u);
    const int no_attributes[] = {0};
    const w::pbuffer buffer = ws.create_pbuffer(dc, format, 32, 16, no_attributes);
    ASSERT_NE(buffer, nullptr);
    for (const auto& [attribute, expected] : {std::pair<int, int>{w::pbuffer_width_arb, 32}, {w::pbuffer_height_arb, 16}}) {
        int value = -1;
        EXPECT_TRUE(ws.query_pbuffer(buffer, attribute, &value)) << attribute;
        EXPECT_EQ(value, expected) << attribute;
    }
    const int red = w::red_bits_arb;
    int red_bits = -1;
    EXPECT_TRUE(ws.get_pixel_format_attributes(dc, format, 0, 1, &red, &red_bits));
    EXPECT_GE(red_bits, 8);
    const w::device_context buffer_dc = ws.get_pbuffer_dc(buffer);
    ASSERT_NE(buffer_dc, nullptr);
    const w::gl_context context = ws.create_context(buffer_dc);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(ws.delete_context(context));
    EXPECT_EQ(ws.release_pbuffer_dc(buffer, buffer_dc), 1);
    EXPECT_TRUE(ws.destroy_pbuffer(buffer));
    EXPECT_FALSE(ws.destroy_pbuffer(buffer));  // gone: the driver refuses the handle now
}

// A driver without an extension's entry points (GLEW leaves their slots
// empty): each operation that needs one answers "not done", which the
// render target turns into its failure line, instead of calling through an
// empty slot.
template <class F>
class slot_emptied {
public:
    explicit slot_emptied(F& slot) : slot_(slot), kept_(slot) { slot_ = nullptr; }
    ~slot_emptied() { slot_ = kept_; }

private:
    F& slot_;
    F kept_;
};

TEST_F(WglBackend, AnOperationWhoseEntryPointIsMissingAnswersNotDone) {
    namespace w = window_gl;
    w::backend& ws = w::active();
    const w::device_context dc = ws.current_dc();
    const int asked[] = {w::draw_to_pbuffer_arb, 1, 0};
    const int no_attributes[] = {0};
    int format = 0, value = 0;
    unsigned found = 0;
    const std::pair<const char*, std::function<bool()>> missing[] = {
        {"wglChoosePixelFormatARB",
         [&] {
             slot_emptied empty(__wglewChoosePixelFormatARB);
             return !ws.choose_pixel_format(dc, asked, nullptr, 1, &format, &found);
         }},
        {"wglGetPixelFormatAttribivARB",
         [&] {
             slot_emptied empty(__wglewGetPixelFormatAttribivARB);
             return !ws.get_pixel_format_attributes(dc, 1, 0, 1, asked, &value);
         }},
        {"wglCreatePbufferARB",
         [&] {
             slot_emptied empty(__wglewCreatePbufferARB);
             return ws.create_pbuffer(dc, 1, 8, 8, no_attributes) == nullptr;
         }},
        {"wglGetPbufferDCARB",
         [&] {
             slot_emptied empty(__wglewGetPbufferDCARB);
             return ws.get_pbuffer_dc(nullptr) == nullptr;
         }},
        {"wglReleasePbufferDCARB",
         [&] {
             slot_emptied empty(__wglewReleasePbufferDCARB);
             return ws.release_pbuffer_dc(nullptr, dc) == 0;
         }},
        {"wglDestroyPbufferARB",
         [&] {
             slot_emptied empty(__wglewDestroyPbufferARB);
             return !ws.destroy_pbuffer(nullptr);
         }},
        {"wglQueryPbufferARB",
         [&] {
             slot_emptied empty(__wglewQueryPbufferARB);
             return !ws.query_pbuffer(nullptr, w::pbuffer_width_arb, &value);
         }},
        {"wglBindTexImageARB",
         [&] {
             slot_emptied empty(__wglewBindTexImageARB);
             return !ws.bind_tex_image(nullptr, 0);
         }},
        {"wglReleaseTexImageARB",
         [&] {
             slot_emptied empty(__wglewReleaseTexImageARB);
             return !ws.release_tex_image(nullptr, 0);
         }},
    };
    for (const auto& [entry_point, answers_not_done] : missing) EXPECT_TRUE(answers_not_done()) << entry_point;
}

}  // namespace
