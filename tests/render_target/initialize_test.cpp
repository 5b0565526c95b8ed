// Initialize on the fake: the exact GL calls and attribute lists of the
// main requests, and every failure with its message, the state it leaves and
// its release.
#include <functional>
#include <memory>

#include "target_fixture.h"
#include "texture.h"

namespace target_test {
namespace {

// Initialize's arguments; the defaults are the call qel_texture makes.
struct init_args {
    bool share = true, depth_buffer = false, stencil = false, mipmaps = false, anisotropic = false;
    // Mode 1 is copy mode and mode 0 render-to-texture, which render_to_texture() below selects.
    // An alpha of 0 asks for a format without alpha: the rectangle RGB row further down gets the
    // RGB bind attribute and texture format that way.
    int r = 8, g = 8, b = 8, a = 8, mode = 1;
};

// Five bools and then five ints go in by position, and bool and int convert to each other
// silently, so two swapped arguments would still compile. Keep this order in step with
// Initialize's parameters.
bool initialize(RenderTexture& rt, const init_args& x) {
    return rt.Initialize(x.share, x.depth_buffer, x.stencil, x.mipmaps, x.anisotropic, x.r, x.g, x.b, x.a, x.mode);
}

// glTexParameterf and glGetFloatv are listed although a default request makes neither call: an
// unwanted anisotropy setting then shows up as an extra entry and fails the exact comparison.
const strings texture_setup_calls = {"glGenTextures", "glBindTexture", "glTexParameteri", "glTexParameterf",
                                     "glGetFloatv", "glTexImage2D"};

// The outer loop runs over the recorded calls, not over the names, so the result keeps the order
// in which the calls were made. Each name is listed once, so a call is added at most once.
strings texture_calls() {
    strings out;
    for (const recording_gl::call& c : recording_gl::calls())
        for (const std::string& n : texture_setup_calls)
            if (c.name == n) out.push_back(c.text());
    return out;
}

using InitializeOnFake = fake_target;

// Goes through attach_render_target instead of the initialize() helper, so it pins the arguments
// the texture itself passes as well as what Initialize does with them. The whole sequence is
// compared, from the GL calls and window-system calls to the values read back and the release.
TEST_F(InitializeOnFake, TheTexturesCallMakesACopyModeRgba8TargetSharingTheCallersNames) {
    qel_texture texture;
    texture.attach_render_target(256, 256);
    RenderTexture& rt = *texture.render_target;

    EXPECT_TRUE(texture.is_valid);
    EXPECT_TRUE(rt.initialized);
    EXPECT_FALSE(rt.is_rectangle);
    EXPECT_EQ(rt.texture_target, unsigned(GL_TEXTURE_2D));
    // The comparison is exact, so an added, missing or reordered call fails. 0xde1 is the
    // GL_TEXTURE_2D target checked above, and the storage has the requested 256 x 256.
    EXPECT_EQ(texture_calls(), (strings{"glGenTextures(1)", "glBindTexture(0xde1, 1)",
                                        "glTexParameteri(0xde1, 0x2802, 0x812f)", "glTexParameteri(0xde1, 0x2803, 0x812f)",
                                        "glTexParameteri(0xde1, 0x2800, 0x2601)", "glTexParameteri(0xde1, 0x2801, 0x2601)",
                                        "glTexImage2D(0xde1, 0, 32856, 256, 256, 0, 0x1908, 0x1406)"}));
    // The caller's surface and context are read before anything is created, because the format
    // choice, the buffer and the sharing all take them as arguments. No bind_tex_image appears: in
    // copy mode the buffer itself is not bound as a texture.
    EXPECT_EQ(fake.call_names(),
              (strings{"extensions", "clear_error_code", "current_dc", "current_context", "choose_pixel_format",
                       "create_pbuffer", "get_pbuffer_dc", "create_context", "share_lists", "query_pbuffer",
                       "query_pbuffer", "get_pixel_format_attributes", "get_pixel_format_attributes",
                       "get_pixel_format_attributes", "get_pixel_format_attributes", "get_pixel_format_attributes",
                       "get_pixel_format_attributes"}));

    const auto* choose = fake.find("choose_pixel_format");
    // The list is made of name and value pairs and ends with a single 0 where a name would stand.
    // The zeros after the stencil and depth names are values and do not end it.
    EXPECT_EQ(choose->list, ints({ws::red_bits_arb, 8, ws::green_bits_arb, 8, ws::blue_bits_arb, 8, ws::alpha_bits_arb, 8,
                                  ws::stencil_bits_arb, 0, ws::depth_bits_arb, 0, ws::draw_to_pbuffer_arb, 1, 0}));
    EXPECT_EQ(choose->args, (std::vector<intptr_t>{intptr_t(fake.caller_dc), 0, 1}));  // no float list, one format
    const auto* create = fake.find("create_pbuffer");
    // The first 0 is the value of pbuffer_largest_arb, the second ends the list. Copy mode adds no
    // texture attributes here, unlike the render-to-texture lists further down.
    EXPECT_EQ(create->list, ints({ws::pbuffer_largest_arb, 0, 0}));
    EXPECT_EQ(create->args, (std::vector<intptr_t>{intptr_t(fake.caller_dc), fake.chosen_format, 256, 256}));
    // The order of the two contexts matters: wglShareLists lets the second context use the first
    // one's objects, so the caller's context comes first and the newly made one second.
    EXPECT_EQ(fake.find("share_lists")->args,
              (std::vector<intptr_t>{intptr_t(fake.caller_context), intptr_t(rt.pbuffer_context)}));
    // The new context is created on the buffer's own surface, not on the caller's, which is why
    // get_pbuffer_dc has to come before create_context.
    EXPECT_EQ(fake.find("create_context")->args[0], intptr_t(rt.pbuffer_dc));
    // Read back one attribute per query, in this order, on the buffer's surface.
    std::vector<intptr_t> asked;
    // Each query carries four leading arguments and then the attribute names. With a count of 1 in
    // args[3] there is one name, in args[4], which makes five arguments in all.
    for (int i = 0; i < 6; ++i) {
        const auto* q = fake.find("get_pixel_format_attributes", i);
        EXPECT_EQ(q->args[0], intptr_t(rt.pbuffer_dc));
        EXPECT_EQ(q->args[3], 1);
        EXPECT_EQ(q->args.size(), 5u);
        asked.push_back(q->args[4]);
    }
    EXPECT_EQ(asked, (std::vector<intptr_t>{ws::red_bits_arb, ws::green_bits_arb, ws::blue_bits_arb, ws::alpha_bits_arb,
                                            ws::depth_bits_arb, ws::stencil_bits_arb}));
    // The fake's format has what was asked for: the bits read back are those.
    EXPECT_EQ((std::vector<int>{rt.red_bits, rt.green_bits, rt.blue_bits, rt.alpha_bits, rt.depth_bits, rt.stencil_bits}),
              (std::vector<int>{8, 8, 8, 8, 0, 0}));
    EXPECT_EQ(stderr_text(), "");

    texture.release_render_target();
    EXPECT_EQ(texture.render_target, nullptr);
    EXPECT_TRUE(texture.is_valid);  // release does not change validity
    EXPECT_TRUE(fake.all_released());
    EXPECT_TRUE(every_texture_deleted());
}

TEST_F(InitializeOnFake, TakesTheRealSizeAndBitsFromTheWindowSystem) {
    // The reported size differs from the 256 x 256 asked for, so the size checks below pass only
    // if the target stores what the window system answers and not the constructor's arguments.
    fake.pbuffer_width = 200;
    fake.pbuffer_height = 100;
    // Only red, depth and stencil get answers of their own. Blue has none, so its query returns
    // the 8 bits requested, while the green query is made to fail.
    fake.format_answers = {{ws::red_bits_arb, 10}, {ws::depth_bits_arb, 24}, {ws::stencil_bits_arb, 8}};
    fake.failing_attributes = {ws::green_bits_arb};
    RenderTexture rt(256, 256, true, false);
    init_args x;
    // A green request of 6 differs from the default 8, so the fallback seen below must be the
    // requested value and not a fixed one.
    x.g = 6;
    ASSERT_TRUE(initialize(rt, x));
    EXPECT_EQ(rt.buffer_width, 200);
    EXPECT_EQ(rt.buffer_height, 100);
    EXPECT_EQ(rt.red_bits, 10);
    EXPECT_EQ(rt.green_bits, 6);  // the query failed: the bits asked for
    EXPECT_EQ(rt.blue_bits, 8);
    EXPECT_EQ(rt.depth_bits, 24);
    EXPECT_EQ(rt.stencil_bits, 8);

    // The answers of 24 and 8 are still set, and rt still holds them from the first Initialize.
    // Reading 0 for both shows that a failed query overrides the answer and that no value survives
    // from the earlier run.
    fake.failing_attributes = {ws::depth_bits_arb, ws::stencil_bits_arb};
    ASSERT_TRUE(initialize(rt, init_args{}));
    EXPECT_EQ(rt.depth_bits, 0);
    EXPECT_EQ(rt.stencil_bits, 0);

    // Every query refused: the colour bits asked for, no depth or stencil.
    fake.failing_attributes.clear();
    // This makes the whole call fail, not single attributes, so red's answer of 10 is ignored too:
    // red returns to the 8 asked for, while green keeps the 6 from x.
    fake.fail("get_pixel_format_attributes");
    ASSERT_TRUE(initialize(rt, x));
    EXPECT_EQ((std::vector<int>{rt.red_bits, rt.green_bits, rt.blue_bits, rt.alpha_bits, rt.depth_bits, rt.stencil_bits}),
              (std::vector<int>{8, 6, 8, 8, 0, 0}));
}

// Float requests: copy-mode storage and target by the highest channel and
// its bits, with the NVIDIA float buffer or the ATI float formats.
struct float_case {
    const char* what;
    int r, g, b, a;
    // Selects which extension flags the loop switches on: the NVIDIA float buffer, or the ATI
    // pixel format together with ATI float textures.
    bool nv;
    GLenum target;
    const char* storage;  // glTexImage2D's text
    // The attribute pair that asks for a float format; it stands between the colour bits and the
    // stencil bits in the expected list.
    std::vector<int> float_pair;
};

// A channel of more than 8 bits makes the request a float one, and the highest channel with any
// bits then decides the storage.
TEST_F(InitializeOnFake, FloatRequestsChooseStorageAndTargetByTheHighestChannel) {
    // In the 9-bit row red alone exceeds 8 and makes the target float, but alpha is the highest
    // channel, so the pixel format is 0x1908. In the blue row the storage follows blue's 16 bits
    // although red and green ask for 32.
    const float_case cases[] = {
        {"red only, 32 bits, NVIDIA", 32, 0, 0, 0, true, 0x84F5,
         "glTexImage2D(0x84f5, 0, 34949, 256, 256, 0, 0x1909, 0x1406)", {ws::float_components_nv, 1}},
        {"red only, 16 bits, NVIDIA", 16, 0, 0, 0, true, 0x84F5,
         "glTexImage2D(0x84f5, 0, 34948, 256, 256, 0, 0x1909, 0x1406)", {ws::float_components_nv, 1}},
        {"9 bits count as float", 9, 8, 8, 8, true, 0x84F5,
         "glTexImage2D(0x84f5, 0, 34954, 256, 256, 0, 0x1908, 0x1406)", {ws::float_components_nv, 1}},
        {"red only, 32 bits, ATI", 32, 0, 0, 0, false, GL_TEXTURE_2D,
         "glTexImage2D(0xde1, 0, 34840, 256, 256, 0, 0x1909, 0x1406)", {ws::pixel_type_arb, ws::type_rgba_float_ati}},
        {"green highest, 24 bits, ATI", 32, 24, 0, 0, false, GL_TEXTURE_2D,
         "glTexImage2D(0xde1, 0, 34841, 256, 256, 0, 0x190a, 0x1406)", {ws::pixel_type_arb, ws::type_rgba_float_ati}},
        {"blue highest, 16 bits, ATI", 32, 32, 16, 0, false, GL_TEXTURE_2D,
         "glTexImage2D(0xde1, 0, 34843, 256, 256, 0, 0x1907, 0x1406)", {ws::pixel_type_arb, ws::type_rgba_float_ati}},
    };
    for (const float_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both recordings start empty for each row, or find() would return an earlier row's call.
        // The previous rt was destroyed at the end of its iteration, so its release calls are
        // dropped here too.
        recording_gl::start();
        fake.calls.clear();
        // The fake outlives the iterations, so every row sets all three flags; one left on by an
        // earlier row could select the other float path.
        fake.flags.gl_nv_float_buffer = c.nv;
        fake.flags.wgl_ati_pixel_format_float = !c.nv;
        fake.flags.gl_ati_texture_float = !c.nv;
        RenderTexture rt(256, 256, true, false);
        init_args x;
        x.r = c.r, x.g = c.g, x.b = c.b, x.a = c.a;
        ASSERT_TRUE(initialize(rt, x));
        EXPECT_TRUE(rt.is_float);
        EXPECT_EQ(rt.is_rectangle, c.nv);  // NVIDIA float buffers are rectangles, even 256 x 256
        EXPECT_EQ(rt.texture_target, c.target);
        const strings calls = gl_calls({"glTexParameteri", "glTexImage2D"});
        // Asserted because the indexes below depend on it. The storage call has to come last, at
        // index 4, and 0x2801 is set third here, where the 8-bit list has 0x2800.
        ASSERT_EQ(calls.size(), 5u);
        const std::string target_text = c.nv ? "0x84f5" : "0xde1";
        EXPECT_EQ(calls[2], "glTexParameteri(" + target_text + ", 0x2801, 0x2600)");  // nearest
        EXPECT_EQ(calls[4], c.storage);
        // The colour bits are expected exactly as requested, zeros included: a red-only request
        // still names green, blue and alpha with 0 bits.
        std::vector<int> list = {ws::red_bits_arb, c.r, ws::green_bits_arb, c.g, ws::blue_bits_arb, c.b,
                                 ws::alpha_bits_arb, c.a};
        list.insert(list.end(), c.float_pair.begin(), c.float_pair.end());
        list.insert(list.end(), {ws::stencil_bits_arb, 0, ws::depth_bits_arb, 0, ws::draw_to_pbuffer_arb, 1, 0});
        EXPECT_EQ(fake.find("choose_pixel_format")->list, list);
    }
}

// Render-to-texture mode: no storage; the buffer is made bindable and bound.
struct binding_case {
    const char* what;
    int width, height;
    // The constructor's flags for which images become textures. The depth flag is separate from
    // the depth_buffer argument in args, which asks for depth bits.
    bool color, depth;
    init_args args;
    std::vector<int> format_tail;  // after the bits: stencil, depth, draw to pbuffer, bind attributes, 0
    std::vector<int> pbuffer_list;
    std::vector<intptr_t> binds;   // bind_tex_image's buffers, in order
    strings last_texture_binds;    // the glBindTexture calls that precede them
};

// All other fields keep init_args' defaults, so the table rows name only alpha, stencil and
// mipmaps. Passing 0 for a gives the RGB case.
init_args render_to_texture(int a = 8, bool stencil = false, bool mipmaps = false) {
    init_args x;
    x.mode = 0;
    x.a = a;
    x.stencil = stencil;
    x.mipmaps = mipmaps;
    return x;
}

TEST_F(InitializeOnFake, RenderToTextureModeAsksForABindableBufferAndBindsIt) {
    // The size picks the target: 256 x 256 is a 2D texture, 640 x 480 is not a power of two and
    // becomes a rectangle. Colour adds the format and mipmap pairs to the buffer's list and depth
    // adds its own format pair, so the depth-only row has no colour format and no mipmap pair.
    const binding_case cases[] = {
        {"2D, RGBA", 256, 256, true, false, render_to_texture(),
         {ws::stencil_bits_arb, 0, ws::depth_bits_arb, 0, ws::draw_to_pbuffer_arb, 1, ws::bind_to_texture_rgba_arb, 1, 0},
         {ws::texture_target_arb, ws::texture_2d_arb, ws::texture_format_arb, ws::texture_rgba_arb,
          ws::mipmap_texture_arb, 0, ws::pbuffer_largest_arb, 0, 0},
         {ws::front_left_arb}, {"glBindTexture(0xde1, 1)"}},
        {"rectangle, RGB", 640, 480, true, false, render_to_texture(0),
         {ws::stencil_bits_arb, 0, ws::depth_bits_arb, 0, ws::draw_to_pbuffer_arb, 1,
          ws::bind_to_texture_rectangle_rgb_nv, 1, 0},
         {ws::texture_target_arb, ws::texture_rectangle_nv, ws::texture_format_arb, ws::texture_rgb_arb,
          ws::mipmap_texture_arb, 0, ws::pbuffer_largest_arb, 0, 0},
         {ws::front_left_arb}, {"glBindTexture(0x84f5, 1)"}},
        {"2D with mipmaps", 256, 256, true, false, render_to_texture(8, false, true),
         {ws::stencil_bits_arb, 0, ws::depth_bits_arb, 0, ws::draw_to_pbuffer_arb, 1, ws::bind_to_texture_rgba_arb, 1, 0},
         {ws::texture_target_arb, ws::texture_2d_arb, ws::texture_format_arb, ws::texture_rgba_arb,
          ws::mipmap_texture_arb, 1, ws::pbuffer_largest_arb, 0, 0},
         {ws::front_left_arb}, {"glBindTexture(0xde1, 1)"}},
        // The depth bits follow the depth-buffer argument alone.
        {"colour and depth, stencil", 256, 256, true, true, render_to_texture(8, true),
         {ws::stencil_bits_arb, 8, ws::depth_bits_arb, 0, ws::draw_to_pbuffer_arb, 1, ws::bind_to_texture_rgba_arb, 1,
          ws::bind_to_texture_depth_nv, 1, 0},
         {ws::texture_target_arb, ws::texture_2d_arb, ws::texture_format_arb, ws::texture_rgba_arb,
          ws::mipmap_texture_arb, 0, ws::depth_texture_format_nv, ws::texture_depth_component_nv,
          ws::pbuffer_largest_arb, 0, 0},
         {ws::front_left_arb, ws::depth_component_nv}, {"glBindTexture(0xde1, 1)", "glBindTexture(0xde1, 2)"}},
        {"depth only, rectangle", 640, 480, false, true, render_to_texture(),
         {ws::stencil_bits_arb, 0, ws::depth_bits_arb, 0, ws::draw_to_pbuffer_arb, 1,
          ws::bind_to_texture_rectangle_depth_nv, 1, 0},
         {ws::texture_target_arb, ws::texture_rectangle_nv, ws::depth_texture_format_nv,
          ws::texture_depth_component_nv, ws::pbuffer_largest_arb, 0, 0},
         {ws::depth_component_nv}, {"glBindTexture(0x84f5, 1)"}},
    };
    for (const binding_case& c : cases) {
        SCOPED_TRACE(c.what);
        recording_gl::start();
        fake.calls.clear();
        RenderTexture rt(c.width, c.height, c.color, c.depth);
        ASSERT_TRUE(initialize(rt, c.args));
        EXPECT_TRUE(gl_calls({"glTexImage2D"}).empty());
        // Skips the first eight ints, the four name and value pairs of the colour bits. No row
        // here asks for float, so the stencil pair follows directly.
        std::vector<int> tail(fake.find("choose_pixel_format")->list.begin() + 8, fake.find("choose_pixel_format")->list.end());
        EXPECT_EQ(tail, c.format_tail);
        EXPECT_EQ(fake.find("create_pbuffer")->list, c.pbuffer_list);
        std::vector<intptr_t> binds;
        // Each bind must name this target's buffer; the second argument says which of its images
        // is bound. With colour and depth together, front-left comes first and the depth component
        // second.
        for (int i = 0; i < fake.count("bind_tex_image"); ++i) {
            EXPECT_EQ(fake.find("bind_tex_image", i)->args[0], intptr_t(rt.pbuffer));
            binds.push_back(fake.find("bind_tex_image", i)->args[1]);
        }
        EXPECT_EQ(binds, c.binds);
        EXPECT_EQ(rt.has_depth_buffer, c.depth);
        const strings bound = gl_calls({"glBindTexture"});
        // Only the end of the recording is compared, because textures are also bound earlier to
        // set their parameters. For colour and depth the last two binds must be textures 1 and 2,
        // in that order, so each buffer image gets its own texture.
        EXPECT_EQ(strings(bound.end() - int(c.last_texture_binds.size()), bound.end()), c.last_texture_binds);
    }
}

TEST_F(InitializeOnFake, MipmapsAndAnisotropyOnAPowerOfTwoTexture) {
    float largest[16] = {16.0f};
    // The scripted limit comes back through glGetFloatv(0x84ff) and reappears as the 16 in the
    // glTexParameterf call, which shows that the anisotropy is set to the limit read and not to a
    // constant.
    recording_gl::script_read(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, largest);
    RenderTexture rt(128, 128, true, false);
    init_args x;
    x.mipmaps = true;
    x.anisotropic = true;
    ASSERT_TRUE(initialize(rt, x));
    EXPECT_TRUE(rt.is_mipmapped);
    EXPECT_TRUE(rt.is_anisotropic);
    // Compared with the plain 8-bit request, mipmaps change the value of 0x2801 from 0x2601 to
    // 0x2703 and add the 0x8191 call. The limit is read before it is used.
    EXPECT_EQ(gl_calls({"glTexParameteri", "glTexParameterf", "glGetFloatv"}),
              (strings{"glTexParameteri(0xde1, 0x2802, 0x812f)", "glTexParameteri(0xde1, 0x2803, 0x812f)",
                       "glTexParameteri(0xde1, 0x2800, 0x2601)", "glTexParameteri(0xde1, 0x2801, 0x2703)",
                       "glTexParameteri(0xde1, 0x8191, 0x1)", "glGetFloatv(0x84ff)",
                       "glTexParameterf(0xde1, 0x84fe, 16)"}));

    // Without the anisotropy extension the wish is dropped silently.
    fake.flags.gl_ext_texture_filter_anisotropic = false;
    // The same rt is initialized again while is_anisotropic is still true from the first run, so
    // the check below also shows that the flag is reset.
    ASSERT_TRUE(initialize(rt, x));
    EXPECT_FALSE(rt.is_anisotropic);
    EXPECT_EQ(stderr_text(), "");
}

TEST_F(InitializeOnFake, CopyModeDepthWithoutNativeDepthTexturesGoesThroughA16BitCopy) {
    fake.flags.gl_arb_depth_texture = false;
    // 64 x 32 has unequal sides, but both are powers of two, so the target stays 2D (0xde1) and is
    // no rectangle.
    RenderTexture rt(64, 32, false, true);
    ASSERT_TRUE(initialize(rt, init_args{}));
    EXPECT_FALSE(rt.native_depth_texture);
    ASSERT_NE(rt.depth_copy, nullptr);
    EXPECT_EQ(gl_calls({"glTexImage2D"}), strings{"glTexImage2D(0xde1, 0, 32834, 64, 32, 0, 0x1909, 0x1403)"});
    // Checked while rt is still alive: the copy buffer and the textures must be freed by
    // Invalidate itself, not only later by the destructor.
    EXPECT_TRUE(rt.Invalidate());
    EXPECT_EQ(rt.depth_copy, nullptr);
    EXPECT_TRUE(every_texture_deleted());
}

// --- failures ---------------------------------------------------------------

const char* const missing = "Error: RenderTexture requires the following unsupported OpenGL extensions: \n";

struct failure_case {
    const char* what;
    int width, height;
    bool color, depth;
    // Runs on a new fake before Initialize and sets up the failure: it switches an extension off
    // or on, makes a call fail, or lets no format match.
    std::function<void(ws::fake_backend&)> script;
    init_args args;
    // The complete stderr text, compared character for character; it is empty for the failed bind,
    // which prints nothing.
    std::string message;
    // Whether the failure comes after create_pbuffer succeeded. It also gives the result expected
    // from Invalidate, which returns true only if there was a buffer to release.
    bool pbuffer_made;
};

// Starts from the defaults and applies one change, so that a table row can alter single fields in
// place.
init_args with(std::function<void(init_args&)> change) {
    init_args x;
    change(x);
    return x;
}

std::vector<failure_case> failure_table() {
    using fb = ws::fake_backend;
    // For rows whose arguments alone cause the failure. A callable is still needed, since calling
    // an empty std::function throws.
    auto none = [](fb&) {};
    // Red at 32 bits is enough to make the request a float one; the other channels stay at 8.
    auto float_32 = with([](init_args& x) { x.r = 32; });
    return {
        {"no pixel buffers", 256, 256, true, false, [](fb& f) { f.flags.wgl_arb_pbuffer = false; }, {},
         std::string(missing) + "WGL_ARB_pbuffer", false},
        {"no pixel formats", 256, 256, true, false, [](fb& f) { f.flags.wgl_arb_pixel_format = false; }, {},
         std::string(missing) + "WGL_ARB_pixel_format", false},
        {"no render texture, colour wanted", 256, 256, true, false,
         [](fb& f) { f.flags.wgl_arb_render_texture = false; }, {}, std::string(missing) + "WGL_ARB_render_texture",
         false},
        {"float without any float buffer", 256, 256, true, false, none, float_32,
         std::string(missing) + "GL_NV_float_buffer or GL_ATI_pixel_format_float", false},
        {"ATI float buffer without ATI float textures", 256, 256, true, false,
         [](fb& f) { f.flags.wgl_ati_pixel_format_float = true; }, float_32,
         std::string(missing) + "NV_float_buffer or ATI_texture_float", false},
        {"mipmaps without automatic mipmap generation", 256, 256, true, false,
         [](fb& f) { f.flags.gl_sgis_generate_mipmap = false; }, with([](init_args& x) { x.mipmaps = true; }),
         std::string(missing) + "GL_SGIS_generate_mipmap", false},
        {"rectangle without rectangle textures", 640, 480, true, false,
         [](fb& f) { f.flags.gl_nv_texture_rectangle = false; }, {},
         "RenderTexture Error: ATI textures must be power-of-two-dimensioned.\n", false},
        {"ATI float rectangle", 640, 480, true, false,
         [](fb& f) { f.flags.wgl_ati_pixel_format_float = f.flags.gl_ati_texture_float = true; }, float_32,
         "RenderTexture Error: ATI textures must be power-of-two-dimensioned.\n", false},
        {"depth rectangle without rectangle textures", 640, 480, false, true,
         [](fb& f) { f.flags.gl_nv_texture_rectangle = false; }, {},
         "RenderTexture Error: ATI textures must be power-of-two-dimensioned.\n", false},
        {"mipmaps on a rectangle", 640, 480, true, false, none, with([](init_args& x) { x.mipmaps = true; }),
         "RenderTexture Error: rectangle textures do not support mipmaps\n", false},
        {"mipmaps on a float texture", 256, 256, true, false, [](fb& f) { f.flags.gl_nv_float_buffer = true; },
         with([](init_args& x) { x.r = 32, x.mipmaps = true; }),
         "RenderTexture Error: float textures do not support mipmaps\n", false},
        {"pixel format query fails", 256, 256, true, false, [](fb& f) { f.fail("choose_pixel_format"); }, {},
         "RenderTexture::Initialize() creation error: wglChoosePixelFormatARB() failed.\n", false},
        {"no pixel format matches", 256, 256, true, false, [](fb& f) { f.formats_found = 0; }, {},
         "RenderTexture::Initialize() creation error: Couldn't find a suitable pixel format.\n", false},
        {"no pixel buffer", 256, 256, true, false, [](fb& f) { f.fail("create_pbuffer"); }, {},
         "RenderTexture::Initialize() pbuffer creation error: wglCreatePbufferARB() failed\n", false},
        {"no surface for the buffer", 256, 256, true, false, [](fb& f) { f.fail("get_pbuffer_dc"); }, {},
         "RenderTexture::Initialize() creation error: wglGetGetPbufferDCARB() failed\n", true},
        {"no context for the buffer", 256, 256, true, false, [](fb& f) { f.fail("create_context"); }, {},
         "RenderTexture::Initialize() creation error:  wglCreateContext() failed\n", true},
        {"sharing refused", 256, 256, true, false, [](fb& f) { f.fail("share_lists"); }, {},
         "RenderTexture::Initialize() creation error: wglShareLists() failed\n", true},
        {"binding the buffer fails", 256, 256, true, true, [](fb& f) { f.fail("bind_tex_image"); },
         render_to_texture(), "", true},
    };
}

TEST_F(InitializeOnFake, EveryFailurePrintsItsLineReturnsFalseAndLeavesWhatInvalidateOrDestructionReleases) {
    for (const failure_case& c : failure_table()) {
        // Each row runs twice with a fresh target, because Invalidate and the destructor must each
        // clean up a half-made target on their own.
        for (bool by_destruction : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (by_destruction ? ", destroyed" : ", invalidated"));
            recording_gl::start();
            // A new fake per run keeps the scripted failures and live objects of one run out of
            // the next. It takes over the fixture's extension flags, which the script then
            // changes.
            ws::fake_backend fresh;
            fresh.flags = fake.flags;
            c.script(fresh);
            ws::use(&fresh);
            auto rt = std::make_unique<RenderTexture>(c.width, c.height, c.color, c.depth);
            EXPECT_FALSE(initialize(*rt, c.args));
            EXPECT_EQ(stderr_text(), c.message);
            EXPECT_FALSE(rt->initialized);
            EXPECT_EQ(rt->pbuffer != nullptr, c.pbuffer_made);
            // The fake's own count must agree with the target's pointer: one live buffer if the
            // failure came after its creation, none if before.
            EXPECT_EQ(fresh.live_pbuffers.size(), size_t(c.pbuffer_made));
            if (by_destruction) {
                rt.reset();
            } else {
                EXPECT_EQ(rt->Invalidate(), c.pbuffer_made);
                EXPECT_EQ(rt->pbuffer, nullptr);
            }
            EXPECT_TRUE(fresh.all_released());
            EXPECT_TRUE(every_texture_deleted());
            // Reading stderr_text() above also emptied it, so this sees only what the release
            // printed, which must be nothing.
            EXPECT_EQ(stderr_text(), "");
            // Must come before fresh goes out of scope, or the layer would keep a pointer to a
            // dead object. An invalidated rt is destroyed only after this line, with the fixture's
            // fake active, but by then it holds no buffer.
            ws::use(&fake);
        }
    }
}

TEST_F(InitializeOnFake, ARepeatedInitializeReleasesTheEarlierBufferFirst) {
    RenderTexture rt(256, 256, true, false);
    ASSERT_TRUE(initialize(rt, init_args{}));
    ASSERT_TRUE(initialize(rt, init_args{}));
    // The one destroy comes from the second Initialize. rt is still alive, so its second buffer is
    // the one left.
    EXPECT_EQ(fake.count("destroy_pbuffer"), 1);
    EXPECT_EQ(fake.live_pbuffers.size(), 1u);

    // After a failed attempt the leftovers go as well, and the rectangle
    // flag the constructor set survives for the next attempt.
    RenderTexture wide(640, 480, true, false);
    // This call fails after the buffer was made, so wide is left holding one that the next
    // Initialize has to release.
    fake.fail("create_context");
    EXPECT_FALSE(initialize(wide, init_args{}));
    fake.stop_failing("create_context");
    // Discards the expected failure message.
    stderr_text();
    EXPECT_TRUE(initialize(wide, init_args{}));
    EXPECT_EQ(wide.texture_target, 0x84F5u);
    // The calls were not cleared in between, so the count covers the whole test: rt's first buffer
    // and the one left by wide's failed attempt.
    EXPECT_EQ(fake.count("destroy_pbuffer"), 2);
    EXPECT_EQ(fake.live_pbuffers.size(), 2u);  // rt's second and wide's second
}

// --- the texture's render-target operations ---------------------------------

TEST_F(InitializeOnFake, AttachTellsWhetherTheTargetWorksAndReleaseFreesIt) {
    qel_texture texture;
    fake.flags.wgl_arb_pbuffer = false;
    texture.attach_render_target(256, 256);
    EXPECT_FALSE(texture.is_valid);
    // A failed attach keeps the target object. is_valid tells of the failure, and the object stays
    // until release_render_target() frees it.
    ASSERT_NE(texture.render_target, nullptr);
    EXPECT_FALSE(texture.render_target->initialized);
    EXPECT_FALSE(texture.begin_capture());
    // Both messages are read at once, the attach's and the refused capture's. The first ends
    // without a line break, so the second follows directly on the same line.
    EXPECT_EQ(stderr_text(), std::string(missing) + "WGL_ARB_pbuffer" +
                                 "RenderTexture::BeginCapture(): Texture is not initialized!\n");
    texture.release_render_target();
    EXPECT_EQ(texture.render_target, nullptr);

    // Without a target the captures do nothing.
    fake.calls.clear();
    recording_gl::start();
    EXPECT_FALSE(texture.begin_capture());
    EXPECT_FALSE(texture.end_capture());
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(recording_gl::calls().empty());
    EXPECT_EQ(stderr_text(), "");
}

TEST_F(InitializeOnFake, AttachOverATargetLeavesItToItsCopiesAndReattachFreesIt) {
    qel_texture texture;
    texture.attach_render_target(256, 256);
    // Copies the pointer, not the target, so both textures now refer to the same 256 x 256 target.
    const qel_texture copy = texture;
    texture.attach_render_target(128, 128);
    EXPECT_NE(texture.render_target, copy.render_target);
    EXPECT_TRUE(copy.render_target->initialized);  // still usable by the copy
    EXPECT_EQ(fake.live_pbuffers.size(), 2u);

    // Unlike attach, reattach frees the target it replaces. The live count stays at 2: the copy's
    // 256 one and the new 64 one.
    texture.reattach_render_target(64, 64);
    EXPECT_EQ(fake.live_pbuffers.size(), 2u);  // the 128 one went, a 64 one came
    EXPECT_EQ(texture.render_target->buffer_width, 64);
    EXPECT_TRUE(texture.is_valid);
    texture.release_render_target();
    // The release above freed only the 64 target. The first one is reachable only through the
    // copy, and without this delete its buffer would still be live in the check below.
    delete copy.render_target;  // the test stands in for the copy's owner
    EXPECT_TRUE(fake.all_released());
}

}  // namespace
}  // namespace target_test
