// The texture object and the render target record against the recording GL
// layer: what each operation sends to GL on each of its paths, and what it
// leaves in the record. No driver is involved.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "parameter.h"
#include "recording_gl.h"
#include "render_texture/render_texture.h"
#include "texture/texture.h"

namespace {

using strings = std::vector<std::string>;

// Makes the extension flag what the test needs and puts it back afterwards.
struct rectangle_extension {
    // Initialized before the constructor body runs, so it holds the flag as it was before the body
    // overwrites it.
    GLboolean saved = __GLEW_EXT_texture_rectangle;
    explicit rectangle_extension(bool present) { __GLEW_EXT_texture_rectangle = present ? GL_TRUE : GL_FALSE; }
    // Runs on every way out of the scope, including the early return of a failed ASSERT, so later
    // tests see the old flag.
    ~rectangle_extension() { __GLEW_EXT_texture_rectangle = saved; }
};

// A transform from "another library": counts its applications and marks the
// GL sequence.
class counting_transform : public qel_transform_obj {
public:
    int applied = 0;
    // The scale is sent before the base class's apply runs, so in the recording it precedes
    // whatever that call sends.
    void apply() override {
        ++applied;
        glScalef(2.0f, 2.0f, 2.0f);
        qel_transform_obj::apply();
    }
};

// What a successful Initialize leaves in the record, as far as binding reads it.
void make_initialized(RenderTexture& rt, GLenum target) {
    // Writes the fields directly, so no window, pbuffer or GL context is needed. The names 9 and
    // 10 differ so that a recorded glBindTexture tells which of the two textures was bound.
    rt.initialized = true;
    rt.texture_target = target;
    rt.color_texture = 9;
    rt.depth_texture = 10;
}

class Texture : public ::testing::Test {
protected:
    // Starts a recording for each test. Tests call start() again in their body where one step's
    // calls must be compared apart from those before it.
    void SetUp() override { recording_gl::start(); }
};

TEST_F(Texture, DefaultConstructionIsInvalidWithANeutralTransformOfItsOwn) {
    qel_texture t;
    EXPECT_FALSE(t.is_valid);
    EXPECT_EQ(t.gl_name, 0u);
    EXPECT_EQ(t.gl_target, 0u);
    EXPECT_EQ(t.aux_value, 0u);
    EXPECT_EQ(t.render_target, nullptr);
    EXPECT_EQ(t.label.count, 0u);
    EXPECT_EQ(t.label.data, nullptr);
    EXPECT_EQ(t.label.increment, 100u);
    // Fatal on failure, because the next line dereferences the transform.
    ASSERT_NE(t.transform, nullptr);
    EXPECT_EQ(t.transform->previous, nullptr);
    const qel_texture named(7, GL_TEXTURE_2D);
    ASSERT_NE(named.transform, nullptr);
    EXPECT_NE(named.transform, t.transform);
    EXPECT_EQ(named.transform->previous, nullptr);
}

TEST_F(Texture, ConstructionFromANameIsValid) {
    qel_texture t(7, GL_TEXTURE_2D);
    EXPECT_TRUE(t.is_valid);
    EXPECT_EQ(t.gl_name, 7u);
    EXPECT_EQ(t.gl_target, GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(t.render_target, nullptr);
    // Construction takes the name on trust: the texture counts as valid without any question to
    // GL.
    EXPECT_TRUE(recording_gl::calls().empty());
}

// The render target and the transform are compared by address, since a copy refers to the same
// objects. The label is compared by text and by storage: equal text at a different address shows
// that its characters were duplicated. Both shared objects are declared before the textures, so
// they outlive them.
TEST_F(Texture, AssignmentSharesTransformAndRenderTargetButNotTheLabel) {
    RenderTexture rt(16, 16, true, false);
    counting_transform transform;
    qel_texture a(3, GL_TEXTURE_RECTANGLE_EXT);
    a.aux_flag = true;
    a.label = "sprite";
    a.render_target = &rt;
    a.transform = &transform;
    a.image_width = 256;
    a.image_height = 128;
    a.aux_word = 0xabcd;
    a.aux_value = 42;
    qel_texture b;
    b = a;
    EXPECT_TRUE(b.aux_flag);
    EXPECT_TRUE(b.label.equals("sprite"));
    EXPECT_NE(b.label.data, a.label.data);
    EXPECT_TRUE(b.is_valid);
    EXPECT_EQ(b.render_target, &rt);
    EXPECT_EQ(b.transform, &transform);
    EXPECT_EQ(b.image_width, 256.0f);
    EXPECT_EQ(b.image_height, 128.0f);
    EXPECT_EQ(b.aux_word, 0xabcdu);
    EXPECT_EQ(b.gl_name, 3u);
    EXPECT_EQ(b.gl_target, GLenum(GL_TEXTURE_RECTANGLE_EXT));
    EXPECT_EQ(b.aux_value, 42u);
    const qel_texture c(a);  // copy construction copies the same way
    EXPECT_TRUE(c.label.equals("sprite"));
    EXPECT_NE(c.label.data, a.label.data);
    EXPECT_EQ(c.transform, &transform);
    // Source and destination are the same label here, so an assignment that released the old text
    // before copying would lose it.
    a = a;  // into itself: nothing changes
    EXPECT_TRUE(a.label.equals("sprite"));
    EXPECT_TRUE(recording_gl::calls().empty());
}

TEST_F(Texture, NeutralApplyForwardsToPreviousOnly) {
    qel_transform_neutral neutral;
    neutral.apply();
    EXPECT_TRUE(recording_gl::calls().empty());
    counting_transform previous;
    neutral.previous = &previous;
    // The call goes through a base reference, so it reaches the neutral version only by virtual
    // dispatch, which is how a texture's transform pointer is used.
    qel_transform_obj& through_base = neutral;
    through_base.apply();
    EXPECT_EQ(previous.applied, 1);
    EXPECT_EQ(recording_gl::texts(), strings{"glScalef(2, 2, 2)"});
}

// A producer chains a transform onto one texture through its
// `transform->previous`; every other texture, made either way, keeps applying
// nothing. Copies share the transform (and allocate none), so they see it.
TEST_F(Texture, ATransformChainedOntoOneTextureLeavesTheOthersUnchanged) {
    // The test compares a difference, because transforms made before this point may still be held.
    const size_t held_before = qel_neutral_transforms_held();
    qel_texture chained_onto;
    qel_texture other;
    qel_texture named(7, GL_TEXTURE_2D);
    const qel_texture copy(chained_onto);
    EXPECT_EQ(qel_neutral_transforms_held() - held_before, 3u) << "one per construction, none per copy";

    counting_transform chain;
    // The copy was made before this line and still sees the change, because it points at the same
    // transform object rather than at a snapshot of it.
    chained_onto.transform->previous = &chain;
    for (const qel_texture* t : {&other, &named}) {
        EXPECT_EQ(t->transform->previous, nullptr);
        t->transform->apply();
    }
    EXPECT_EQ(chain.applied, 0);
    copy.transform->apply();
    EXPECT_EQ(chain.applied, 1);
    EXPECT_EQ(recording_gl::texts(), strings{"glScalef(2, 2, 2)"});
}

TEST_F(Texture, BindAndUnbindOnEachPath) {
    struct path {
        const char* what;
        qel_texture texture;
        bool target_initialized;
        bool bound;
        strings bind_calls;
        strings unbind_calls;
    };
    RenderTexture ready(64, 64, true, false);
    make_initialized(ready, GL_TEXTURE_RECTANGLE_EXT);
    RenderTexture not_ready(64, 64, true, false);
    qel_texture with_ready, with_not_ready;
    with_ready.gl_name = 5;  // the render target wins over a name of its own
    with_ready.render_target = &ready;
    with_not_ready.render_target = &not_ready;
    // The two drawing paths differ in order, and the comparison is exact: a texture's own name
    // enables the target first and then binds, while a render target binds first and is enabled
    // afterwards. 0xde1 is GL_TEXTURE_2D and 0x84f5 is GL_TEXTURE_RECTANGLE_EXT, the target given
    // to the ready record above, as is its color texture 9.
    const path paths[] = {
        {"no name", qel_texture(), false, false, {}, {}},
        {"name 7", qel_texture(7, GL_TEXTURE_2D), false, true, {"glEnable(0xde1)", "glBindTexture(0xde1, 7)"},
         {"glDisable(0xde1)"}},
        {"initialized render target", with_ready, true, true,
         {"glBindTexture(0x84f5, 9)", "glEnable(0x84f5)"}, {"glDisable(0x84f5)"}},
        {"render target not initialized", with_not_ready, false, false, {}, {}},
    };
    // Taken by value, so that bind and unbind work on a modifiable copy and leave the const table
    // alone.
    for (path p : paths) {
        SCOPED_TRACE(p.what);
        recording_gl::start();
        const bool bound = p.texture.bind();
        if (!p.texture.render_target) {
            EXPECT_EQ(bound, p.bound);  // what the render-target path returns means nothing
        }
        EXPECT_EQ(recording_gl::texts(), p.bind_calls);
        // Restarted so that the unbind calls are compared without the bind calls before them.
        recording_gl::start();
        p.texture.unbind();
        EXPECT_EQ(recording_gl::texts(), p.unbind_calls);
    }
}

// A name has no image yet, so is_valid stays false here; upload is what sets it, as the next test
// checks.
TEST_F(Texture, CreateGlNameTakesANewName2DAndKeepsValidity) {
    qel_texture t;
    t.create_gl_name();
    EXPECT_EQ(recording_gl::texts(), strings{"glGenTextures(1)"});
    EXPECT_EQ(t.gl_name, 1u);
    EXPECT_EQ(t.gl_target, GLenum(GL_TEXTURE_2D));
    EXPECT_FALSE(t.is_valid);
}

// The rectangle target needs all three: no mipmaps asked for, unequal sides and the extension. So
// 256x128 without mipmaps goes to it through glTexImage2D. Without the extension the same image
// goes to GL_TEXTURE_2D through gluBuild2DMipmaps, although no mipmaps were asked for. A square
// 128x128 image without mipmaps uses glTexImage2D on GL_TEXTURE_2D either way.
TEST_F(Texture, UploadChoosesTargetByMipmapsSquarenessAndExtension) {
    struct upload_case {
        uint32_t width, height;
        bool mipmaps;
        bool extension;
        GLenum target;
        const char* image_call;
    };
    const upload_case cases[] = {
        {256, 128, false, true, GL_TEXTURE_RECTANGLE_EXT, "glTexImage2D"},
        {256, 128, false, false, GL_TEXTURE_2D, "gluBuild2DMipmaps"},
        {128, 128, false, true, GL_TEXTURE_2D, "glTexImage2D"},
        {128, 128, false, false, GL_TEXTURE_2D, "glTexImage2D"},
        {128, 128, true, true, GL_TEXTURE_2D, "gluBuild2DMipmaps"},
        {256, 128, true, true, GL_TEXTURE_2D, "gluBuild2DMipmaps"},
        {0, 0, false, true, GL_TEXTURE_RECTANGLE_EXT, "glTexImage2D"},  // 0 / 0 is not square
        {0, 0, false, false, GL_TEXTURE_2D, "gluBuild2DMipmaps"},
    };
    for (const upload_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.mipmaps ? " mipmaps" : "") +
                     (c.extension ? " with" : " without") + " the rectangle extension");
        rectangle_extension flag(c.extension);
        // The cast makes the product a size_t computation. The 0x0 cases give an empty vector, so
        // upload receives a pointer to no bytes.
        std::vector<unsigned char> pixels(size_t(c.width) * c.height * 4, 0x80);
        qel_texture t;
        // Only the name is set, so the target is still 0 and the texture still invalid; the checks
        // after the upload therefore show what upload itself wrote.
        t.gl_name = 4;
        recording_gl::start();
        t.upload(pixels.data(), c.width, c.height, c.mipmaps, 4, GL_RGBA);
        // Room enough for any 32-bit value: "0xffffffff" takes 10 characters and the terminator.
        char target[16];
        std::snprintf(target, sizeof target, "0x%x", c.target);
        const std::string w = std::to_string(c.width), h = std::to_string(c.height);
        // The two calls take different arguments: glTexImage2D also has a level and a border, both
        // 0, which gluBuild2DMipmaps lacks. In both, 4 is the component count passed to upload,
        // 0x1908 is GL_RGBA and 0x1401 is GL_UNSIGNED_BYTE.
        const std::string image = std::string(c.image_call) == "glTexImage2D"
                                      ? "glTexImage2D(" + std::string(target) + ", 0, 4, " + w + ", " + h +
                                            ", 0, 0x1908, 0x1401)"
                                      : "gluBuild2DMipmaps(" + std::string(target) + ", 4, " + w + ", " + h +
                                            ", 0x1908, 0x1401)";
        const std::string tg = target;
        // The enabled state is asked first, because it decides the last step: nothing was scripted
        // as enabled here, so the sequence ends with glDisable. The filter calls set 0x2801
        // (minifying) and 0x2800 (magnifying) to 0x2601, GL_LINEAR.
        EXPECT_EQ(recording_gl::texts(),
                  (strings{"glIsEnabled(" + tg + ")", "glEnable(" + tg + ")", "glBindTexture(" + tg + ", 4)",
                           "glTexParameteri(" + tg + ", 0x2801, 0x2601)", "glTexParameteri(" + tg + ", 0x2800, 0x2601)",
                           image, "glDisable(" + tg + ")"}));
        EXPECT_EQ(t.gl_target, c.target);
        EXPECT_EQ(t.image_width, float(c.width));
        EXPECT_EQ(t.image_height, float(c.height));
        EXPECT_TRUE(t.is_valid);
    }
}

TEST_F(Texture, UploadSendsTheRowsInReverseOrder) {
    // Three rows of two RGB pixels; each byte says its row and place.
    const unsigned char rows[3][6] = {{10, 11, 12, 13, 14, 15}, {20, 21, 22, 23, 24, 25}, {30, 31, 32, 33, 34, 35}};
    for (bool mipmaps : {false, true}) {
        SCOPED_TRACE(mipmaps ? "with mipmaps" : "without mipmaps");
        rectangle_extension flag(true);  // the non-square image goes to the rectangle target without mipmaps
        recording_gl::start();
        qel_texture t(2, GL_TEXTURE_2D);
        t.upload(&rows[0][0], 2, 3, mipmaps, 3, GL_RGB);
        const std::vector<recording_gl::call> images = recording_gl::calls_named(mipmaps ? "gluBuild2DMipmaps" : "glTexImage2D");
        // Fatal on failure, because the bytes are read from images[0] below.
        ASSERT_EQ(images.size(), 1u);
        // Whole rows change places while the bytes within a row keep their order: the third row,
        // 30 to 35, comes first and the first row, 10 to 15, comes last. Each row is 2 pixels of 3
        // bytes, 6 in all.
        const std::vector<unsigned char> want = {30, 31, 32, 33, 34, 35, 20, 21, 22, 23, 24, 25,
                                                 10, 11, 12, 13, 14, 15};
        EXPECT_EQ(images[0].bytes, want);
    }
}

TEST_F(Texture, UploadLeavesTheTargetEnabledAsItWas) {
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "enabled before" : "disabled before");
        recording_gl::start();
        recording_gl::script_enabled(GL_TEXTURE_2D, enabled);
        const unsigned char pixel[4] = {1, 2, 3, 4};
        qel_texture t(2, GL_TEXTURE_2D);
        // A 1x1 image is square, so it goes to GL_TEXTURE_2D whether or not the extension is
        // present, and the test need not set that flag.
        t.upload(pixel, 1, 1, false, 4, GL_RGBA);
        EXPECT_EQ(recording_gl::calls_named("glDisable").size(), enabled ? 0u : 1u);
        // rfind with position 0 can match only at the start, so a result of 0 means the last call
        // begins with that name. When the target was enabled before, the image call itself is the
        // last one.
        EXPECT_EQ(recording_gl::texts().back().rfind(enabled ? "glTexImage2D" : "glDisable", 0), 0u);
    }
}

TEST_F(Texture, UploadBitmapPassesItsFields) {
    rectangle_extension flag(true);
    std::vector<unsigned char> pixels(3 * 2, 7);
    // The fields in order are components per pixel, format, width, height and pixels. At 3x2 the
    // image is not square, so with the extension it goes to 0x84f5. The component count 1 becomes
    // the internal format argument, and 3 * 2 * 1 gives the 6 bytes checked below.
    ram_bitmap bitmap{1, GL_LUMINANCE, 3, 2, pixels.data()};
    qel_texture t(2, GL_TEXTURE_2D);
    t.upload_bitmap(bitmap, false);
    const std::vector<recording_gl::call> images = recording_gl::calls_named("glTexImage2D");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].text(), "glTexImage2D(0x84f5, 0, 1, 3, 2, 0, 0x1909, 0x1401)");
    EXPECT_EQ(images[0].bytes.size(), 6u);
}

TEST_F(Texture, TexcoordInPixelsOnARectangleTexture) {
    qel_texture rect(3, GL_TEXTURE_RECTANGLE_EXT);
    rect.image_width = 256;
    rect.image_height = 128;
    // Rectangle textures are addressed in pixels, so each coordinate is multiplied by the image
    // size: 0.5 * 256 = 128 and 0.25 * 128 = 32.
    rect.texcoord(0.5f, 0.25f);
    // 0.999 * 256 = 255.744 becomes 255, and -0.999 * 128 = -127.872 becomes -127, where rounding
    // down would give -128.
    rect.texcoord(0.999f, -0.999f);  // truncated toward zero
    // Converting a NaN or an out-of-range float to an integer is undefined in C++, so such values
    // have to be caught before the conversion.
    rect.texcoord(std::numeric_limits<float>::quiet_NaN(), 1e30f);  // no integer: 0
    qel_texture flat(3, GL_TEXTURE_2D);
    flat.image_width = 256;
    // On GL_TEXTURE_2D the coordinates pass through unscaled, even though an image width is set.
    flat.texcoord(0.5f, 0.25f);
    EXPECT_EQ(recording_gl::texts(), (strings{"glTexCoord2i(128, 32)", "glTexCoord2i(255, -127)",
                                              "glTexCoord2i(0, 0)", "glTexCoord2f(0.5, 0.25)"}));
}

TEST_F(Texture, UnloadDeletesTheNameOrChangesNothing) {
    qel_texture named(7, GL_TEXTURE_2D);
    named.unload();
    EXPECT_EQ(recording_gl::texts(), strings{"glDeleteTextures(1, 7)"});
    EXPECT_EQ(named.gl_name, 0u);
    EXPECT_EQ(named.gl_target, 0u);
    EXPECT_FALSE(named.is_valid);

    recording_gl::start();
    qel_texture unnamed;
    // Set by hand, so that the checks below can tell a texture left alone from one that was reset:
    // with no name, unload must not touch the other fields either.
    unnamed.is_valid = true;
    unnamed.gl_target = GL_TEXTURE_2D;
    unnamed.unload();
    EXPECT_TRUE(recording_gl::calls().empty());
    EXPECT_TRUE(unnamed.is_valid);
    EXPECT_EQ(unnamed.gl_target, GLenum(GL_TEXTURE_2D));
}

// Type code 5: the parameter copies through the texture's assignment.
TEST_F(Texture, TextureParameterSetsBacksUpAndRestoresByAssignment) {
    qel_param_list list;
    auto* p = create_parameter_as<qel_param_texture>(list, "texture", true, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type_code, 5);
    counting_transform transform;
    qel_texture first(7, GL_TEXTURE_2D);
    first.label = "first";
    first.transform = &transform;
    // One set fills both value and last_assigned and raises the valid and updated flags.
    p->set(first, 0);
    EXPECT_TRUE(p->valid);
    EXPECT_TRUE(p->updated);
    EXPECT_EQ(p->value_address(), p->value);
    EXPECT_TRUE(p->value[0].label.equals("first"));
    EXPECT_NE(p->value[0].label.data, first.label.data);
    EXPECT_EQ(p->last_assigned[0].gl_name, 7u);
    EXPECT_EQ(p->value[0].transform, &transform);

    // Keeps the first texture aside. The second set then replaces the value, and restore_value has
    // to bring back name, label and transform, in last_assigned as well as in value.
    p->backup_value();
    qel_texture second(8, GL_TEXTURE_RECTANGLE_EXT);
    second.label = "second";
    p->set(second, 0);
    EXPECT_EQ(p->get(0).gl_name, 8u);
    p->restore_value();
    EXPECT_EQ(p->value[0].gl_name, 7u);
    EXPECT_EQ(p->last_assigned[0].gl_name, 7u);
    EXPECT_TRUE(p->value[0].label.equals("first"));
    EXPECT_EQ(p->value[0].transform, &transform);
    EXPECT_TRUE(recording_gl::calls().empty());
    destroy_parameter(p);  // through its class: the labels' storage goes too
}

// RenderTexture's record.
struct size_case {
    // The size given to the constructor, and whether the record should then call itself a
    // rectangle.
    int32_t width, height;
    bool rectangle;
};

class RenderTargetRecord : public ::testing::TestWithParam<size_case> {};

TEST_P(RenderTargetRecord, ConstructionSetsTheFieldsOfTheRecord) {
    const size_case c = GetParam();
    // Construction only fills in the record: the pbuffer, the device and GL contexts and the
    // texture names all stay empty.
    RenderTexture rt(c.width, c.height, true, false);
    EXPECT_EQ(rt.buffer_width, c.width);
    EXPECT_EQ(rt.buffer_height, c.height);
    EXPECT_TRUE(rt.wants_color_texture);
    EXPECT_FALSE(rt.wants_depth_texture);
    EXPECT_TRUE(rt.native_depth_texture);
    EXPECT_EQ(rt.update_mode, 0);
    EXPECT_FALSE(rt.initialized);
    // One sum stands for four checks, as bit counts are not negative.
    EXPECT_EQ(rt.red_bits + rt.green_bits + rt.blue_bits + rt.alpha_bits, 0);
    EXPECT_FALSE(rt.is_float);
    EXPECT_EQ(rt.is_rectangle, c.rectangle);
    EXPECT_FALSE(rt.has_depth_buffer || rt.has_stencil_buffer || rt.is_mipmapped || rt.is_anisotropic);
    EXPECT_EQ(rt.pbuffer_dc, nullptr);
    EXPECT_EQ(rt.pbuffer_context, nullptr);
    EXPECT_EQ(rt.pbuffer, nullptr);
    EXPECT_EQ(rt.saved_dc, nullptr);
    EXPECT_EQ(rt.saved_context, nullptr);
    EXPECT_EQ(rt.texture_target, 0u);
    EXPECT_EQ(rt.color_texture, 0u);
    EXPECT_EQ(rt.depth_texture, 0u);
    EXPECT_EQ(rt.depth_copy, nullptr);
}

// A rectangle here means a side that is not a power of two, unlike in qel_texture::upload, where
// unequal sides decide. So 512x64 is no rectangle, while 256x100 is one because of its 100.
INSTANTIATE_TEST_SUITE_P(Sizes, RenderTargetRecord,
                         ::testing::Values(size_case{256, 256, false}, size_case{1, 1, false},
                                           size_case{512, 64, false}, size_case{256, 100, true},
                                           size_case{3, 4, true}, size_case{640, 480, true}));

TEST(RenderTargetRecordDeathTest, ASizeBelowOneFailsTheAssertion) {
    // A zero in each place, then a negative width. EXPECT_DEATH runs the constructor in a child
    // process and looks for the assertion's text in its error output, so the test needs assertions
    // compiled in and breaks if that condition is reworded.
    for (auto size : {std::pair<int, int>{0, 16}, {16, 0}, {-4, 16}}) {
        EXPECT_DEATH(RenderTexture(size.first, size.second, true, false), "iWidth > 0 && iHeight > 0");
    }
}

TEST(RenderTargetBinding, BindsOnlyWhatIsInitializedAndWanted) {
    struct bind_case {
        const char* what;
        bool initialized;
        bool wants_depth;
        strings bind_calls;
        strings bind_depth_calls;
    };
    // Neither call sends glEnable; in the texture's bind path above it follows the render target's
    // own bind. The depth texture needs both the initialized flag and the wish for depth given at
    // construction.
    const bind_case cases[] = {
        {"not initialized", false, true, {}, {}},
        {"initialized, no depth texture wanted", true, false, {"glBindTexture(0xde1, 9)"}, {}},
        {"initialized with a depth texture", true, true, {"glBindTexture(0xde1, 9)"}, {"glBindTexture(0xde1, 10)"}},
    };
    for (const bind_case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderTexture rt(64, 64, true, c.wants_depth);
        make_initialized(rt, GL_TEXTURE_2D);
        // Overrides the flag only after the texture names 9 and 10 are in place, so in the first
        // case nothing but the flag can hold back the binding.
        rt.initialized = c.initialized;
        recording_gl::start();
        rt.Bind();
        EXPECT_EQ(recording_gl::texts(), c.bind_calls);
        recording_gl::start();
        rt.BindDepth();
        EXPECT_EQ(recording_gl::texts(), c.bind_depth_calls);
    }
}

}  // namespace
