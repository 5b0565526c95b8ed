// The sprite renderer's render_output against the recording GL layer: the
// whole call sequence for a small particle system under chosen matrices,
// vertex by vertex; the early exits; the fade over a particle's life; the
// matrices and matrix mode it leaves; and the GL_TEXTURE_2D state.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <string>
#include <vector>

#include "core/plugin_library.h"
#include "hosted_rig.h"
#include "recording_gl.h"
#include "render_texture/render_texture.h"
#include "sprite_rig.h"

namespace {

using matrix = std::array<float, 16>;  // column-major, as glGetFloatv gives it
using strings = std::vector<std::string>;
using recording_gl::call;

// A transform "from another library" that marks where it is applied.
class marking_transform : public qel_transform_obj {
public:
    // The factor 2 differs from every other scale in the sequence, so this call can be told apart
    // from the renderer's own glScalef.
    void apply() override { glScalef(2.0f, 2.0f, 2.0f); }
};

// --- the expectation, computed here on its own -------------------------

// Rotation by `degrees` about the unit axis (x, y, z) (Rodrigues), times a
// uniform scale, then a translation: a camera-like modelview.
matrix rotated_scaled_translated(double degrees, double x, double y, double z, double scale, double tx, double ty,
                                 double tz) {
    const double n = std::sqrt(x * x + y * y + z * z);
    // The Rodrigues formula needs a unit axis, so (1, 2, 3) is divided by sqrt(14) first; a zero
    // axis is not handled.
    x /= n, y /= n, z /= n;
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1 - c;
    const double r[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                            {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                            {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};  // r[row][column]
    matrix m{};
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) m[col * 4 + row] = float(r[row][col] * scale);
    // Column 3 holds the translation. Elements 3, 7 and 11 stay 0 from the initializer, which
    // keeps the matrix affine.
    m[12] = float(tx), m[13] = float(ty), m[14] = float(tz), m[15] = 1.0f;
    return m;
}

matrix perspective(double fov_y_deg, double aspect, double near_plane, double far_plane) {
    // Degrees times pi / 360 is half the angle in radians: 45 degrees gives 1 / tan(22.5 degrees),
    // about 2.414, and with aspect 1.25 m[0] is about 1.931.
    const double f = 1.0 / std::tan(fov_y_deg * M_PI / 360.0);
    matrix m{};
    m[0] = float(f / aspect);
    m[5] = float(f);
    m[10] = float((far_plane + near_plane) / (near_plane - far_plane));
    // This sits in the fourth row, so rotation_part drops it; what remains of a perspective matrix
    // is a diagonal that normalizes to about (1, 1, -1).
    m[11] = -1.0f;
    m[14] = float(2 * far_plane * near_plane / (near_plane - far_plane));
    return m;
}

// The upper 3x3 of m with unit columns, and nothing else.
matrix rotation_part(const matrix& m) {
    matrix r{};
    for (int col = 0; col < 3; ++col) {
        double squares = 0;
        for (int row = 0; row < 3; ++row) squares += double(m[col * 4 + row]) * m[col * 4 + row];
        // The length is rounded to float before its reciprocal is taken in double. The results are
        // compared exactly with the recorded matrices, so changing this rounding can fail the
        // test. A zero column would give values that are not finite.
        const float length = float(std::sqrt(squares));
        for (int row = 0; row < 3; ++row) r[col * 4 + row] = float(m[col * 4 + row] * (1.0 / length));
    }
    r[15] = 1.0f;
    return r;
}

matrix product(const matrix& a, const matrix& b) {
    matrix out{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            // Each element is summed in double and rounded to float once. The order is a times b,
            // so b acts on a vector first.
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += double(a[k * 4 + row]) * b[col * 4 + k];
            out[col * 4 + row] = float(sum);
        }
    return out;
}

// The column-major matrix's 3x3 transposed, applied to (x, y, 0): what takes
// a screen-parallel offset back into object space.
vector3 back_to_object(const matrix& m, double x, double y) {
    // Element i is the dot product of column i with (x, y, 0). For a pure rotation the transpose
    // is the inverse, so this undoes the view; a scaled matrix would need its scale removed first.
    auto row_of_transpose = [&](int i) { return float(m[i * 4] * x + m[i * 4 + 1] * y); };
    return {row_of_transpose(0), row_of_transpose(1), row_of_transpose(2)};
}

// Age 1 of lifetime 2 gives 0.5 and age 3 gives -0.5, with no clamping. Lifetime 0 must not be
// passed, since the quotient would be infinite or not a number.
float fade(float age, float lifetime) { return float(1.0 - double(age) / double(lifetime)); }

// The matrix is left empty, so comparing such a call also checks that no matrix was recorded with
// it; glMultMatrixf expectations are spelled out in full instead.
call expected(const char* name, std::vector<double> args) { return {name, std::move(args), {}, {}}; }

// The four corners of one sprite, in drawing order, with their texture
// coordinates.
void push_quad(std::vector<call>& calls, const qel_particle& p, double f, const vector3& ca, const vector3& cb) {
    // Only alpha fades; red, green and blue are passed on as they are.
    calls.push_back(expected("glColor4f", {p.color.r, p.color.g, p.color.b, float(p.color.a * f)}));
    // ca and cb are half-diagonals of a unit square, so s is the edge length: size 0.4 at factor 1
    // puts the corners 0.2 right or left and 0.2 up or down from the centre.
    const float s = float(p.size * f);
    const vector3 a{s * ca.x, s * ca.y, s * ca.z}, b{s * cb.x, s * cb.y, s * cb.z};
    const vector3& c = p.position;
    calls.push_back(expected("glBegin", {GL_QUADS}));
    // With ca to the upper left and cb to the upper right, the order is upper left, lower left,
    // lower right, upper right. u is 1 on the left side, so the texture appears mirrored.
    const struct { float u, v; vector3 at; } corners[] = {
        {1, 1, {c.x + a.x, c.y + a.y, c.z + a.z}},
        {1, 0, {c.x - b.x, c.y - b.y, c.z - b.z}},
        {0, 0, {c.x - a.x, c.y - a.y, c.z - a.z}},
        {0, 1, {c.x + b.x, c.y + b.y, c.z + b.z}},
    };
    for (const auto& k : corners) {
        calls.push_back(expected("glTexCoord2f", {k.u, k.v}));
        calls.push_back(expected("glVertex3f", {k.at.x, k.at.y, k.at.z}));
    }
    calls.push_back(expected("glEnd", {}));
}

void expect_same_calls(const std::vector<call>& got, const std::vector<call>& want) {
    // Fatal, because the loop indexes got by want's size. It ends only this helper; the calling
    // test carries on.
    ASSERT_EQ(got.size(), want.size()) << "calls recorded: " << got.size();
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i) + ": " + want[i].text());
        EXPECT_EQ(got[i].name, want[i].name);
        // Exact equality without a tolerance, so the expectation has to round to float at the same
        // points as the renderer.
        EXPECT_EQ(got[i].args, want[i].args);
        EXPECT_EQ(got[i].matrix, want[i].matrix);
    }
}

// Replays the matrix calls: every push is popped on its own stack, the
// projection is only loaded and multiplied while pushed, and the mode ends
// as GL_MODELVIEW.
void expect_matrices_restored(const std::vector<call>& calls) {
    // The replay assumes the recording begins in GL_MODELVIEW; a recording begun in another mode
    // would have its first pushes counted on the wrong stack.
    GLenum mode = GL_MODELVIEW;
    std::map<GLenum, int> depth;
    for (const call& c : calls) {
        if (c.name == "glMatrixMode") mode = GLenum(c.args[0]);
        if (c.name == "glPushMatrix") ++depth[mode];
        if (c.name == "glPopMatrix") {
            // The decrement happens inside the check, which evaluates its argument once, so the
            // depth still goes down when the check fails.
            EXPECT_GE(--depth[mode], 0) << "pop without push";
        }
        // Outside a pushed projection these calls would overwrite or alter a matrix that the
        // caller still needs.
        if (c.name == "glLoadIdentity" || c.name == "glMultMatrixf") {
            EXPECT_EQ(mode, GLenum(GL_PROJECTION));
            EXPECT_GT(depth[GL_PROJECTION], 0);
        }
        if (c.name == "glRotatef" || c.name == "glScalef") {
            EXPECT_GT(depth[mode], 0) << c.text();
        }
    }
    // Catches what the pop check cannot: a push that is never popped leaves a depth above 0.
    for (const auto& [m, d] : depth) EXPECT_EQ(d, 0) << "matrix mode " << m;
    EXPECT_EQ(mode, GLenum(GL_MODELVIEW));
}

class SpriteRenderer : public ::testing::Test {
protected:
    // The rig is a member and so is built before SetUp; calls made while building it stay out of
    // the recording.
    void SetUp() override { recording_gl::start(); }
    sprite_rig rig;
};

// --- the whole sequence -------------------------------------------------

TEST_F(SpriteRenderer, DrawsEachParticleAsAViewerFacingQuadInTheDocumentedSequence) {
    // The scale of 2.5 and the translation are there to be removed: neither may affect the
    // corners, which depend on the rotation alone.
    const matrix modelview = rotated_scaled_translated(40, 1, 2, 3, 2.5, 1, -2, -10);
    const matrix projection = perspective(45, 1.25, 0.5, 100);
    const matrix stripped_projection = rotation_part(projection);
    const matrix stripped_modelview = rotation_part(modelview);
    const matrix composed = product(stripped_projection, stripped_modelview);
    recording_gl::script_read(GL_MODELVIEW_MATRIX, modelview.data());
    // The projection matrix is read twice, so two answers are queued and their order matters:
    // first the camera's projection, then the product standing there after the two
    // multiplications.
    recording_gl::script_read(GL_PROJECTION_MATRIX, projection.data());
    recording_gl::script_read(GL_PROJECTION_MATRIX, composed.data());

    // p0 is read again when the expectation is built, after p1 has been added, so the rig's
    // particles must stay where they are. Age 0 gives factor 1.
    const qel_particle& p0 = rig.add_particle({0.5f, -1.0f, 2.0f}, {0.25f, 0.5f, 0.75f, 0.8f}, 0.4f, 0.0f, 2.0f);
    // Age 1 of lifetime 2 gives factor 0.5, so this sprite is expected with alpha 0.5 and edge
    // 0.5.
    const qel_particle& p1 = rig.add_particle({-3.0f, 0.25f, 1.5f}, {1.0f, 0.0f, 0.5f, 1.0f}, 1.0f, 1.0f, 2.0f);
    rig.give_particles();
    marking_transform transform;
    qel_texture texture(7, GL_TEXTURE_2D);
    texture.transform = &transform;
    rig.give_texture(texture);
    // The angle is in turns: 0.25 becomes the 90 degrees of the expected glRotatef.
    rig.set_angle(0.25f);
    rig.set_size(1.5f);
    // Starts at 5 so that the 0 checked at the end must have been written by render_output.
    rig.module->render_out_param->set(5, 0);
    rig.module->render_output();

    // The stripped projection only flips depth, and back_to_object reads only the first two rows,
    // so the result is the same as for the view rotation alone.
    const vector3 ca = back_to_object(composed, -0.5, 0.5), cb = back_to_object(composed, 0.5, 0.5);
    // The texture matrix is pushed and transformed first, then the modelview. The stripped
    // matrices are multiplied within a pushed projection, read back, and popped before any vertex
    // is sent, so the sprites are still drawn with the camera's own projection.
    std::vector<call> want = {
        expected("glMatrixMode", {GL_TEXTURE}), expected("glPushMatrix", {}), expected("glScalef", {2, 2, 2}),
        expected("glMatrixMode", {GL_MODELVIEW}), expected("glPushMatrix", {}),
        expected("glRotatef", {90, 0, 0, 1}), expected("glScalef", {1.5, 1.5, 1.5}),
        expected("glEnable", {GL_TEXTURE_2D}), expected("glBindTexture", {GL_TEXTURE_2D, 7}),
        expected("glColor4f", {1, 1, 1, 1}),
        expected("glEnable", {GL_TEXTURE_2D}), expected("glGetFloatv", {GL_MODELVIEW_MATRIX}),
        expected("glMatrixMode", {GL_PROJECTION}), expected("glPushMatrix", {}),
        expected("glGetFloatv", {GL_PROJECTION_MATRIX}), expected("glLoadIdentity", {}),
        {"glMultMatrixf", {}, {stripped_projection.begin(), stripped_projection.end()}, {}},
        {"glMultMatrixf", {}, {stripped_modelview.begin(), stripped_modelview.end()}, {}},
        expected("glGetFloatv", {GL_PROJECTION_MATRIX}), expected("glPopMatrix", {}),
        expected("glMatrixMode", {GL_MODELVIEW}),
    };
    push_quad(want, p0, 1.0, ca, cb);
    push_quad(want, p1, 0.5, ca, cb);
    // The pops run in reverse order of the pushes, modelview before texture, each after its mode
    // is selected. The last call returns to GL_MODELVIEW.
    for (const call& c : std::vector<call>{expected("glDisable", {GL_TEXTURE_2D}), expected("glPopMatrix", {}),
                                            expected("glMatrixMode", {GL_TEXTURE}), expected("glPopMatrix", {}),
                                            expected("glMatrixMode", {GL_MODELVIEW})})
        want.push_back(c);
    expect_same_calls(recording_gl::calls(), want);
    expect_matrices_restored(recording_gl::calls());

    EXPECT_EQ(sprite_renderer::corner_a.x, ca.x);
    EXPECT_EQ(sprite_renderer::corner_b.z, cb.z);
    // The index is a field of the module and is left at the particle count once the loop has
    // ended.
    EXPECT_EQ(rig.module->particle_index, 2u);
    EXPECT_EQ(rig.module->current_texture, rig.module->texture_param->value);
    EXPECT_EQ(rig.render_out(), 0);
    EXPECT_TRUE(rig.module->render_out_param->updated);

    // What the corners mean: the view's rotation takes them to the screen's
    // upper-left and upper-right half-diagonals, whatever the view's scale.
    const matrix view_rotation = rotation_part(modelview);
    // Multiplies one row of the column-major rotation by v, hence the steps of 4 between its
    // elements.
    const auto on_screen = [&](const vector3& v, int row) {
        return view_rotation[row] * v.x + view_rotation[4 + row] * v.y + view_rotation[8 + row] * v.z;
    };
    // If the view's scale of 2.5 were left in, these would not be 0.5. The tolerance absorbs float
    // rounding in the rotation and its transpose.
    EXPECT_NEAR(on_screen(sprite_renderer::corner_a, 0), -0.5, 1e-6);
    EXPECT_NEAR(on_screen(sprite_renderer::corner_a, 1), 0.5, 1e-6);
    EXPECT_NEAR(on_screen(sprite_renderer::corner_a, 2), 0.0, 1e-6);
    EXPECT_NEAR(on_screen(sprite_renderer::corner_b, 0), 0.5, 1e-6);
    EXPECT_NEAR(on_screen(sprite_renderer::corner_b, 1), 0.5, 1e-6);
}

TEST_F(SpriteRenderer, EmptySystemWithDefaultsStillSetsUpAndRestores) {
    rig.give_particles();
    rig.give_texture(qel_texture(3, GL_TEXTURE_2D));
    rig.module->render_output();
    const strings texts = recording_gl::texts();
    // The same sequence as in the test above, without the transform's glScalef and without quads.
    // Angle and size are never set, so this also pins their defaults: no rotation and scale 1.
    // Matrix contents are not part of the text.
    const strings want = {"glMatrixMode(0x1702)", "glPushMatrix()", "glMatrixMode(0x1700)", "glPushMatrix()",
                          "glRotatef(0, 0, 0, 1)", "glScalef(1, 1, 1)", "glEnable(0xde1)", "glBindTexture(0xde1, 3)",
                          "glColor4f(1, 1, 1, 1)", "glEnable(0xde1)", "glGetFloatv(0xba6)", "glMatrixMode(0x1701)",
                          "glPushMatrix()", "glGetFloatv(0xba7)", "glLoadIdentity()", "glMultMatrixf()",
                          "glMultMatrixf()", "glGetFloatv(0xba7)", "glPopMatrix()", "glMatrixMode(0x1700)",
                          "glDisable(0xde1)", "glPopMatrix()", "glMatrixMode(0x1702)", "glPopMatrix()",
                          "glMatrixMode(0x1700)"};
    EXPECT_EQ(texts, want);
    EXPECT_EQ(rig.render_out(), 0);
    EXPECT_EQ(rig.module->particle_index, 0u);
}

// --- early exits ----------------------------------------------------------

TEST_F(SpriteRenderer, ReturnsWithoutAGlCallWhenAnInputIsMissingOrTheTextureInvalid) {
    struct exit_case {
        const char* what;
        bool particles;
        bool texture;
        bool texture_valid;
        // A missing input sets the output to 0, whereas an invalid texture returns before the
        // output is touched and leaves the 5.
        int render_out_after;  // it is 5 before
        bool array_missing = false;  // a record that names no particle array
    };
    const exit_case cases[] = {
        {"no particle system", false, true, true, 0},
        {"no texture", true, false, true, 0},
        {"texture not valid", true, true, false, 5},
        {"a record without its array", true, true, true, 0, true},
    };
    for (const exit_case& c : cases) {
        SCOPED_TRACE(c.what);
        sprite_rig r;
        // A newborn particle of size 1 would be drawn, so an empty recording can only come from
        // the input that the case takes away.
        r.add_particle({0, 0, 0}, {1, 1, 1, 1}, 1, 0, 1);
        if (c.array_missing) r.system.particles = nullptr;
        if (c.particles) r.give_particles();
        qel_texture t(7, GL_TEXTURE_2D);
        t.is_valid = c.texture_valid;
        if (c.texture) r.give_texture(t);
        r.module->render_out_param->set(5, 0);
        // Restarted after the setup, so only calls made by render_output can fail the check.
        recording_gl::start();
        r.module->render_output();
        // The streamed message is evaluated only on failure, when at least one call exists;
        // front() on an empty list would be undefined.
        EXPECT_TRUE(recording_gl::calls().empty()) << recording_gl::texts().front();
        EXPECT_EQ(r.render_out(), c.render_out_after);
    }
}

TEST(SpriteRendererBeforeDeclaring, RenderOutputDoesNothing) {
    // Recording starts before the module is created, so creation must make no GL call either. No
    // parameters have been declared on this module, and render_output has to cope with that.
    recording_gl::start();
    qel_module* m = create_sprite_renderer_module(0);
    m->render_output();
    EXPECT_TRUE(recording_gl::calls().empty());
    destroy_module(m);
}

// --- fading over a life ---------------------------------------------------

TEST_F(SpriteRenderer, FadesAlphaAndSizeByAgeOverLifetime) {
    struct age_case {
        const char* what;
        float age, lifetime;
        // Lifetime 0 must give 0 for any age; plain division would give NaN for age 0 and an
        // infinity for age 1 or -1.
        double factor;  // what alpha and size are multiplied by
    };
    const age_case cases[] = {
        {"newborn", 0.0f, 2.0f, 1.0},
        {"half its life", 1.0f, 2.0f, 0.5},
        {"at its lifetime", 2.0f, 2.0f, 0.0},
        {"past its lifetime", 3.0f, 2.0f, -0.5},
        {"lifetime 0, age 0", 0.0f, 0.0f, 0.0},
        {"lifetime 0, age 1", 1.0f, 0.0f, 0.0},
        {"lifetime 0, age -1", -1.0f, 0.0f, 0.0},
    };
    // No matrix reads are scripted here, and the expectation takes them as identity. That makes ca
    // (-0.5, 0.5, 0), and cb its mirror image in x.
    const vector3 ca = back_to_object(rotation_part(matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), -0.5, 0.5);
    const vector3 cb{-ca.x, ca.y, ca.z};
    for (const age_case& c : cases) {
        SCOPED_TRACE(c.what);
        sprite_rig r;
        const qel_particle& p = r.add_particle({1, 2, 3}, {0.5f, 0.25f, 1.0f, 0.8f}, 0.5f, c.age, c.lifetime);
        r.give_particles();
        r.give_texture(qel_texture(1, GL_TEXTURE_2D));
        recording_gl::start();
        r.module->render_output();
        std::vector<call> quad;
        push_quad(quad, p, c.factor, ca, cb);
        const std::vector<call>& got = recording_gl::calls();
        // Searches for glBegin rather than glColor4f, because the setup already sends a white
        // glColor4f before the first sprite.
        const auto first = std::find_if(got.begin(), got.end(), [](const call& k) { return k.name == "glBegin"; });
        ASSERT_NE(first, got.end());
        // One sprite is 11 calls: the colour just before glBegin, glBegin itself, four pairs of
        // texture coordinate and vertex, and glEnd.
        expect_same_calls(std::vector<call>(first - 1, first + 10), quad);
        for (auto k = first; k != first + 10; ++k)
            for (double v : k->args) EXPECT_TRUE(std::isfinite(v)) << k->text();
        // fade() divides by the lifetime, so the table's factor is checked against it only where
        // that division is defined.
        if (c.lifetime != 0) {
            EXPECT_EQ(float(c.factor), fade(c.age, c.lifetime));
        }
    }
}

TEST_F(SpriteRenderer, APastLifeSpriteIsTheSameSquareTurnedByHalfATurn) {
    rig.add_particle({0, 0, 0}, {1, 1, 1, 1}, 1.0f, 1.0f, 2.0f);   // factor 0.5
    rig.add_particle({0, 0, 0}, {1, 1, 1, 1}, 1.0f, 3.0f, 2.0f);   // factor -0.5
    rig.give_particles();
    rig.give_texture(qel_texture(1, GL_TEXTURE_2D));
    rig.module->render_output();
    const std::vector<call> v = recording_gl::calls_named("glVertex3f");
    ASSERT_EQ(v.size(), 8u);
    // A negative factor swaps each corner with its opposite. The first sprite runs a, -b, -a, b
    // and the second -a, b, a, -b, so vertex 4 equals vertex 2 and vertex 7 equals vertex 1.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(v[4 + k].args, v[(k + 2) % 4].args) << k;
}

// --- state left behind ------------------------------------------------------

TEST_F(SpriteRenderer, LeavesTexture2DEnabledUnlessUnbindDisablesIt) {
    RenderTexture flat_target(64, 64, true, false), rectangle_target(64, 64, true, false), unready(64, 64, true, false);
    // Set by hand, so the two targets count as ready without being initialized through GL; the
    // third is left as constructed.
    flat_target.initialized = rectangle_target.initialized = true;
    flat_target.texture_target = GL_TEXTURE_2D;
    rectangle_target.texture_target = GL_TEXTURE_RECTANGLE_EXT;
    struct state_case {
        const char* what;
        qel_texture texture;
        RenderTexture* target;
        bool texture_2d_after;
    };
    qel_texture nameless;
    // Marked valid so that render_output gets past its early exit although there is no texture
    // name to bind.
    nameless.is_valid = true;
    const state_case cases[] = {
        {"2D texture", qel_texture(4, GL_TEXTURE_2D), nullptr, false},
        {"rectangle texture", qel_texture(4, GL_TEXTURE_RECTANGLE_EXT), nullptr, true},
        {"valid but without a name", nameless, nullptr, true},
        {"render target on 2D", nameless, &flat_target, false},
        {"render target on the rectangle target", nameless, &rectangle_target, true},
        {"render target not initialized", nameless, &unready, true},
    };
    // Taken by value because the table is const and the loop body sets the render target on the
    // texture.
    for (state_case c : cases) {
        SCOPED_TRACE(c.what);
        sprite_rig r;
        r.add_particle({0, 0, 0}, {1, 1, 1, 1}, 1, 0, 1);
        r.give_particles();
        c.texture.render_target = c.target;
        r.give_texture(c.texture);
        recording_gl::start();
        r.module->render_output();
        // The renderer enables GL_TEXTURE_2D itself, whatever the texture's target. Only unbinding
        // something on that same target turns it off again, so the rectangle and unbound cases
        // leave it on.
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, c.texture_2d_after);
        expect_matrices_restored(recording_gl::calls());
        EXPECT_EQ(recording_gl::calls_named("glVertex3f").size(), 4u);  // drawn whether bound or not
    }
}

// --- the shipped plug-in ----------------------------------------------------

TEST(SpriteRendererPlugin, TheLoadedLibraryDrawsThroughTheProcesssGlEntryPoints) {
    auto library = qel_host::plugin_library::open(QEL_PLUGIN_DIR, "renderers.particlesystems.sprites");
    dyn_array<qel_particle> particles{100};
    // at() grows the empty array to make room for the element. Age is not set here, while size and
    // lifetime are.
    particles.at(0).size = 1.0f;
    particles.at(0).lifetime = 1.0f;
    qel_particlesystem system{0, &particles};
    single_module_rig<> rig(library->create_module(7), 7);  // the library ignores the index
    qel_param_list& in = rig.in;
    // Must hold before the casts below, which pick parameters by position: 0 is the particle
    // system and 3 the texture. Reordering the declarations would make these casts wrong.
    ASSERT_EQ(in.parameters.count, 5u);
    static_cast<qel_param_particlesystem*>(in.parameters.data[0])->set(system, 0);
    static_cast<qel_param_texture*>(in.parameters.data[3])->set(qel_texture(2, GL_TEXTURE_2D), 0);
    recording_gl::start();
    rig.module->render_output();
    // One particle gives four vertices, and they are recorded only if the loaded library resolves
    // its GL calls to this process's recording functions.
    EXPECT_EQ(recording_gl::calls_named("glVertex3f").size(), 4u);
    EXPECT_EQ(recording_gl::calls_named("glBindTexture").size(), 1u);
}

// A full life of the renderer with texture parameters copied, backed up and
// restored: the sanitizer build's leak check runs over this executable.
TEST(SpriteRendererLife, CreateDeclareDrawReleaseDestroyLeavesNothingAllocated) {
    recording_gl::start();
    for (int round = 0; round < 3; ++round) {
        sprite_rig r;
        r.add_particle({0, 0, 0}, {1, 1, 1, 1}, 1, 0, 1);
        r.give_particles();
        qel_texture t(5, GL_TEXTURE_2D);
        t.label = "a texture with a label";
        r.give_texture(t);
        // The labelled texture is backed up, replaced by an empty one and restored, so the draw
        // below uses the restored value. Each round's rig is destroyed at the end of the loop
        // body, before the next is built.
        r.module->texture_param->backup_value();
        r.give_texture(qel_texture());
        r.module->texture_param->restore_value();
        r.module->render_output();
        EXPECT_EQ(r.render_out(), 0);
    }
}

}  // namespace
