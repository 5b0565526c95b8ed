// Meshes drawn into a real framebuffer and read back: the disc seen from
// above is a ring, vertex colours blend by their alpha, face-less meshes are
// points, normals light, and nothing past a record's counts is read or drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "hosted_rig.h"
#include "module_table.h"
#include "module.h"
#include "pixel_fixture.h"

namespace {

using namespace pixel_test;
using qel_host::mesh_style;

constexpr float distance = 4.0f;
constexpr float fov = 45.0f;

// The disc module of mesh.generators.shapes, declared and computed once.
struct disc_module : hosted_rig<create_mesh_shapes_module> {
    explicit disc_module(float segments) : hosted_rig(mesh_shapes_disc) {
        set_input("num_segments", segments);
        compute();
    }
};

// Ground-plane points at radius r, at 24 angles around the centre.
template <typename Check>
void around_ring(double r, Check check) {
    for (int k = 0; k < 24; ++k) {
        const double a = 2.0 * M_PI * (k + 0.5) / 24.0;
        check(project_ground_point(r * std::cos(a), r * std::sin(a), distance, fov, image_size), k);
    }
}

void expect_ring_image(const qel_host::rgba_image& img, const rgb& ring, const rgb& background) {
    // Radii 1.0 and 1.15 bound the ring; 1.075 lies midway. The checks stay
    // clear of both edges by more than the flattening of 20 straight segments
    // (1 - cos(pi / 20) is about 1.2 %) plus a pixel.
    around_ring(1.075, [&](pixel_position p, int k) { EXPECT_TRUE(near_rgb(pixel_at(img, p), ring)) << "on the ring, angle " << k; });
    around_ring(0.90, [&](pixel_position p, int k) { EXPECT_TRUE(near_rgb(pixel_at(img, p), background)) << "inside, angle " << k; });
    around_ring(1.30, [&](pixel_position p, int k) { EXPECT_TRUE(near_rgb(pixel_at(img, p), background)) << "outside, angle " << k; });
    EXPECT_TRUE(near_rgb(pixel_at(img, project_ground_point(0, 0, distance, fov, image_size)), background)) << "centre";
    EXPECT_TRUE(near_rgb(pixel_at(img, {2, 2}), background)) << "corner";
}

using MeshPixels = gl_pixels;

TEST_F(MeshPixels, DiscSeenFromAboveIsARing) {
    disc_module disc(20.0f);
    begin(camera_from_above(distance, fov), color4(0.1, 0.2, 0.3, 1.0));
    const auto report = scene_.draw_mesh(disc.mesh(), mesh_style{});
    const auto img = finish();
    EXPECT_EQ(report.triangles, 40u);
    EXPECT_EQ(report.skipped_faces, 0u);
    EXPECT_FALSE(report.lit);  // white vertex colours, no normals
    expect_ring_image(img, {255, 255, 255}, {to_byte(0.1), to_byte(0.2), to_byte(0.3)});
}

// The fallback surface draws the same ring.
TEST(OffscreenSurface, PixmapDrawsTheSameRingAsThePbuffer) {
    for (bool allow_pbuffer : {true, false}) {
        qel_host::offscreen_options options;
        options.allow_pbuffer = allow_pbuffer;
        qel_host::offscreen_gl_context gl(image_size, image_size, options);
        EXPECT_EQ(gl.surface(), allow_pbuffer ? qel_host::offscreen_surface::pbuffer : qel_host::offscreen_surface::pixmap);
        disc_module disc(20.0f);
        qel_host::scene_renderer scene;
        scene.begin_frame(camera_from_above(distance, fov), image_size, image_size, color4(0, 0, 0, 1));
        scene.draw_mesh(disc.mesh(), mesh_style{});
        scene.end_frame();
        expect_ring_image(qel_host::read_framebuffer(image_size, image_size), {255, 255, 255}, {0, 0, 0});
    }
}

// A hand-made mesh of squares lying in the ground plane.
struct ground_mesh {
    qel_mesh handle;  // owns a fresh content record
    ~ground_mesh() { release_mesh_content(handle); }
    qel_mesh_content& m() { return *handle.content; }

    // A square centred on (cx, cz) with half-edge h, wound counter-clockwise
    // as seen from above, so that it faces the camera.
    uint32_t add_square(float cx, float cz, float h) {
        const uint32_t base = m().vertices.count;
        m().vertices.push_back({cx - h, 0, cz + h});
        m().vertices.push_back({cx + h, 0, cz + h});
        m().vertices.push_back({cx + h, 0, cz - h});
        m().vertices.push_back({cx - h, 0, cz - h});
        m().faces.push_back({base, base + 1, base + 2});
        m().faces.push_back({base, base + 2, base + 3});
        return base;
    }
    void color_vertices(uint32_t first, uint32_t n, const color4& c) {
        for (uint32_t i = first; i < first + n; ++i) m().colors.at(i) = c;
    }
};

pixel_position at(double x, double z) { return project_ground_point(x, z, distance, fov, image_size); }

TEST_F(MeshPixels, VertexColoursBlendByTheirAlpha) {
    ground_mesh g;
    g.color_vertices(g.add_square(-0.6f, 0.0f, 0.4f), 4, color4(0, 0, 1, 1));
    g.color_vertices(g.add_square(0.6f, 0.0f, 0.4f), 4, color4(1, 0, 0, 0.25));
    ASSERT_TRUE(qel_host::mesh_is_translucent(g.m()));
    begin(camera_from_above(distance, fov), color4(0.5, 0.5, 0.5, 1));
    const auto report = scene_.draw_mesh(g.m(), mesh_style{});
    const auto img = finish();
    EXPECT_TRUE(report.blended);
    EXPECT_TRUE(near_rgb(pixel_at(img, at(-0.6, 0)), {0, 0, 255}));
    // 0.25 of the red over 0.75 of the grey.
    EXPECT_TRUE(near_rgb(pixel_at(img, at(0.6, 0)), {to_byte(0.25 + 0.75 * 0.5), to_byte(0.375), to_byte(0.375)}));
    EXPECT_TRUE(near_rgb(pixel_at(img, at(0, 0.7)), {128, 128, 128}));
}

TEST_F(MeshPixels, AMeshWithoutFacesIsPointsUpToItsVertexCount) {
    ground_mesh g;
    for (float x : {-1.0f, 0.0f, 1.0f, 0.5f}) g.m().vertices.push_back({x, 0, 0});
    g.m().vertices.count = 3;  // the fourth point is storage, not mesh
    begin(camera_from_above(distance, fov));
    mesh_style style;
    style.base_color = color4(0, 1, 0, 1);
    style.point_size = 5.0f;
    const auto report = scene_.draw_mesh(g.m(), style);
    const auto img = finish();
    EXPECT_EQ(report.points, 3u);
    for (double x : {-1.0, 0.0, 1.0}) EXPECT_TRUE(near_rgb(pixel_at(img, at(x, 0)), {0, 255, 0})) << "point at " << x;
    for (double x : {-0.5, 0.5}) EXPECT_TRUE(near_rgb(pixel_at(img, at(x, 0)), {0, 0, 0})) << "gap at " << x;
}

TEST_F(MeshPixels, PointsTakeVertexColoursWhenTheyCoverEveryVertex) {
    ground_mesh g;
    g.m().vertices.push_back({-0.5f, 0, 0});
    g.m().vertices.push_back({0.5f, 0, 0});
    g.m().colors.push_back(color4(1, 0, 1, 1));
    mesh_style style;
    style.base_color = color4(0, 1, 0, 1);
    style.point_size = 5.0f;
    begin(camera_from_above(distance, fov));
    scene_.draw_mesh(g.m(), style);  // one colour for two vertices: not used
    auto img = finish();
    EXPECT_TRUE(near_rgb(pixel_at(img, at(-0.5, 0)), {0, 255, 0}));
    g.m().colors.push_back(color4(0, 1, 1, 1));
    begin(camera_from_above(distance, fov));
    scene_.draw_mesh(g.m(), style);
    img = finish();
    EXPECT_TRUE(near_rgb(pixel_at(img, at(-0.5, 0)), {255, 0, 255}));
    EXPECT_TRUE(near_rgb(pixel_at(img, at(0.5, 0)), {0, 255, 255}));
}

TEST_F(MeshPixels, FacesOutOfRangeAreSkippedAndTheRestDrawn) {
    ground_mesh g;
    g.add_square(-0.6f, 0.0f, 0.3f);
    g.add_square(0.6f, 0.0f, 0.3f);
    g.m().faces.at(2).b = 999;        // half of the right square names no vertex
    g.m().faces.at(3).c = 0xffffffffu;
    g.m().faces.push_back({0, 1, 8});  // just past the last vertex
    mesh_style style;
    style.base_color = color4(1, 1, 0, 1);
    begin(camera_from_above(distance, fov));
    const auto report = scene_.draw_mesh(g.m(), style);
    const auto img = finish();
    EXPECT_EQ(report.triangles, 2u);
    EXPECT_EQ(report.skipped_faces, 3u);
    EXPECT_GT(pixel_at(img, at(-0.6, 0)).r, 100);                      // drawn (lit yellow)
    EXPECT_TRUE(near_rgb(pixel_at(img, at(0.6, 0)), {0, 0, 0}));        // skipped
}

TEST_F(MeshPixels, ARecordClaimingMoreThanItsStorageIsReadNoFurther) {
    ground_mesh g;
    g.add_square(0.0f, 0.0f, 0.3f);
    const uint32_t capacity = g.m().faces.capacity;
    for (uint32_t f = 2; f < capacity; ++f) g.m().faces.at(f) = {0, 1, 2};
    g.m().faces.count = capacity + 10;  // a damaged record: ten faces it has no storage for
    begin(camera_from_above(distance, fov));
    const auto report = scene_.draw_mesh(g.m(), mesh_style{});
    finish();
    g.m().faces.count = capacity;
    EXPECT_EQ(report.triangles, capacity);
    EXPECT_EQ(report.skipped_faces, 10u);
}

// Light: ambient plus diffuse times the cosine between the normal (in eye
// coordinates) and the direction toward the light; seen from above, world
// +y is eye +z and world +x is eye +x.
struct lighting_case {
    const char* name;
    vector3 world_normal;
    vector3 eye_normal;
};

void PrintTo(const lighting_case& c, std::ostream* os) { *os << c.name; }

class MeshLighting : public gl_pixels, public ::testing::WithParamInterface<lighting_case> {};

TEST_P(MeshLighting, BrightnessFollowsTheNormal) {
    const lighting_case& c = GetParam();
    ground_mesh g;
    g.add_square(0.0f, 0.0f, 0.5f);
    for (uint32_t i = 0; i < 4; ++i) g.m().normals.at(i) = c.world_normal;
    mesh_style style;
    style.base_color = color4(1.0, 0.5, 1.0, 1.0);
    begin(camera_from_above(distance, fov));
    const auto report = scene_.draw_mesh(g.m(), style);
    const auto img = finish();
    EXPECT_TRUE(report.lit);
    const float* l = qel_host::mesh_light::eye_direction;
    const double cosine = std::fmax(0.0, c.eye_normal.x * l[0] + c.eye_normal.y * l[1] + c.eye_normal.z * l[2]);
    const double k = qel_host::mesh_light::ambient + qel_host::mesh_light::diffuse * cosine;
    EXPECT_TRUE(near_rgb(pixel_at(img, at(0, 0)), {to_byte(k), to_byte(0.5 * k), to_byte(k)}));
}

INSTANTIATE_TEST_SUITE_P(Normals, MeshLighting,
                         ::testing::Values(lighting_case{"toward_viewer", {0, 1, 0}, {0, 0, 1}},
                                           lighting_case{"along_x", {1, 0, 0}, {1, 0, 0}},
                                           lighting_case{"along_minus_x", {-1, 0, 0}, {-1, 0, 0}},
                                           lighting_case{"unnormalised", {0, 7, 0}, {0, 0, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeshPixels, FacesWithoutNormalsOrColoursAreLitByTheirOwnFacing) {
    ground_mesh g;
    g.add_square(0.0f, 0.0f, 0.5f);
    mesh_style style;
    style.base_color = color4(1, 1, 1, 1);
    begin(camera_from_above(distance, fov));
    EXPECT_TRUE(scene_.draw_mesh(g.m(), style).lit);
    const auto img = finish();
    // Wound counter-clockwise toward the camera: the face normal is eye +z.
    const double k = qel_host::mesh_light::ambient + qel_host::mesh_light::diffuse * qel_host::mesh_light::eye_direction[2];
    EXPECT_TRUE(near_rgb(pixel_at(img, at(0, 0)), {to_byte(k), to_byte(k), to_byte(k)}));
}

TEST_F(MeshPixels, DrawingLeavesTheGlStateAsItFoundIt) {
    ground_mesh g;
    g.add_square(0.0f, 0.0f, 0.5f);
    g.color_vertices(0, 4, color4(1, 0, 0, 0.5));
    begin(camera_from_above(distance, fov));
    GLfloat before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    scene_.draw_mesh(g.m(), mesh_style{});
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    GLboolean depth_writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_TRUE(depth_writes);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(before[i], after[i]);
    finish();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
