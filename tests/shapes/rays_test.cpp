// Rays: n - 1 random triangles around the origin, rebuilt only when the
// truncated count changes, with six draws per ray and a live centre colour.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "hosted_module.h"
#include "rays.h"
#include "scripted_rand.h"

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();

class Rays : public ::testing::Test {
protected:
    scripted_rand::scope draws;
    hosted_module m{mesh_shapes_rays};

    qel_mesh_content& mesh() { return m.mesh(); }
    qel_module_mesh_rays& rays() { return m.as<qel_module_mesh_rays>(); }
};

// The fan of num_rays n (n >= 2): vertex 0 the centre, vertex 1 unused,
// ray k the triangle (0, 2k + 2, 2k + 3) with transparent black corners.
void expect_fan(qel_mesh_content& mesh, uint32_t n, color4 centre) {
    ASSERT_EQ(mesh.vertices.count, 2 * n);
    ASSERT_EQ(mesh.faces.count, n - 1);
    EXPECT_TRUE(same_vector(mesh.vertices.data[0], vector3(0, 0, 0)));
    EXPECT_TRUE(same_color(mesh.colors.data[0], centre));
    EXPECT_TRUE(same_vector(mesh.texcoords.data[0], vector3(0, 0, 0)));
    EXPECT_TRUE(same_vector(mesh.vertices.data[1], vector3(0, 0, 0)));
    EXPECT_TRUE(same_color(mesh.colors.data[1], color4()));
    EXPECT_TRUE(same_vector(mesh.texcoords.data[1], vector3(0, 0, 0)));
    for (uint32_t k = 0; k + 1 < n; ++k) {
        SCOPED_TRACE(k);
        const uint32_t first = 2 * k + 2, second = 2 * k + 3;
        EXPECT_TRUE(same_face(mesh.faces.data[k], 0, first, second));
        EXPECT_TRUE(same_color(mesh.colors.data[first], color4(0, 0, 0, 0)));
        EXPECT_TRUE(same_color(mesh.colors.data[second], color4(0, 0, 0, 0)));
        EXPECT_TRUE(same_vector(mesh.texcoords.data[first], vector3(0, 1, 0)));
        EXPECT_TRUE(same_vector(mesh.texcoords.data[second], vector3(1, 0, 0)));
        for (uint32_t v : {first, second})
            for (float c : {mesh.vertices.data[v].x, mesh.vertices.data[v].y, mesh.vertices.data[v].z})
                EXPECT_TRUE(c >= -0.5f && c <= 0.4999f) << "vertex " << v << " " << c;
    }
}

TEST_F(Rays, DefaultsBuildThirtyNineRays) {
    m.compute();
    expect_fan(mesh(), 40, color4(0.5, 0.5, 0.5, 1.0));
    EXPECT_EQ(mesh().colors.count, 80u);
    EXPECT_EQ(mesh().texcoords.count, 80u);
    EXPECT_EQ(mesh().normals.count, 0u);
    EXPECT_EQ(scripted_rand::calls(), 6u * 39);
}

TEST_F(Rays, TwoGiveOneRay) {
    m.set_input("num_rays", 2.0f);
    m.compute();
    expect_fan(mesh(), 2, color4(0.5, 0.5, 0.5, 1.0));
    EXPECT_TRUE(same_face(mesh().faces.data[0], 0, 2, 3));
}

// Below 2 no ray is built and the remembered count stays 40, so every frame
// rebuilds to an empty mesh: vertex 0 is written, then uncounted.
TEST_F(Rays, CountsBelowTwoBuildNothingOnEveryFrame) {
    for (float value : {1.0f, 1.9f, 0.0f, -3.0f, nan, 1e30f}) {
        SCOPED_TRACE(value);
        hosted_module fresh(mesh_shapes_rays);
        fresh.set_input("num_rays", value);
        for (int frame = 0; frame < 3; ++frame) {
            fresh.compute();
            EXPECT_EQ(fresh.mesh().vertices.count, 0u);
            EXPECT_EQ(fresh.mesh().faces.count, 0u);
            // The centre's texture coordinate is written even when no ray is.
            EXPECT_EQ(fresh.mesh().texcoords.count, 1u);
        }
        EXPECT_EQ(fresh.as<qel_module_mesh_rays>().built_ray_count, 40);
    }
    EXPECT_EQ(scripted_rand::calls(), 0u);
}

// Emptying the fan does not make the old count look built: going back to it
// builds the fan again.
TEST_F(Rays, ReturningFromAnEmptyFanBuildsItAgain) {
    m.compute();
    m.set_input("num_rays", 1.0f);
    m.compute(2);
    ASSERT_EQ(mesh().faces.count, 0u);
    scripted_rand::reset();
    m.set_input("num_rays", 40.0f);
    m.compute();
    expect_fan(mesh(), 40, color4(0.5, 0.5, 0.5, 1.0));
    EXPECT_EQ(scripted_rand::calls(), 6u * 39);
    scripted_rand::reset();
    m.compute();
    EXPECT_EQ(scripted_rand::calls(), 0u);
}

TEST_F(Rays, FractionalCountsTruncateAndRebuildOnlyOnAChange) {
    m.set_input("num_rays", 40.9f);
    m.compute();
    expect_fan(mesh(), 40, color4(0.5, 0.5, 0.5, 1.0));
    scripted_rand::reset();
    for (float value : {40.0f, 40.5f, 40.99f}) {
        m.set_input("num_rays", value);
        m.compute();
    }
    EXPECT_EQ(scripted_rand::calls(), 0u);
    m.set_input("num_rays", 41.0f);
    m.compute();
    EXPECT_EQ(scripted_rand::calls(), 6u * 40);
}

TEST_F(Rays, EachRebuildDrawsSixTimesPerRayAndSteadyFramesNone) {
    for (float value : {2.0f, 3.0f, 10.0f, 41.0f, 40.0f, 1.0f, 40.0f}) {
        SCOPED_TRACE(value);
        m.set_input("num_rays", value);
        scripted_rand::reset();
        m.compute();
        const uint32_t n = uint32_t(value);
        EXPECT_EQ(scripted_rand::calls(), n >= 2 ? 6u * (n - 1) : 0u);
        scripted_rand::reset();
        m.compute(2);
        EXPECT_EQ(scripted_rand::calls(), 0u) << "no rebuild while the count stays";
    }
}

// Only colour 0 follows the input; nothing is drawn and nothing else moves.
TEST_F(Rays, CentreColourChangesAloneNeverRebuild) {
    m.compute();
    const std::vector<vector3> vertices(mesh().vertices.data, mesh().vertices.data + mesh().vertices.count);
    scripted_rand::reset();
    const float colour[4] = {0.25f, -1.0f, 2.0f, 0.0f};
    for (int i = 0; i < 4; ++i) m.set_input("center_color", colour[i], i);
    m.compute();
    EXPECT_EQ(scripted_rand::calls(), 0u);
    expect_fan(mesh(), 40, color4(0.25, -1.0, 2.0, 0.0));
    for (uint32_t i = 0; i < vertices.size(); ++i) ASSERT_TRUE(same_vector(mesh().vertices.data[i], vertices[i]));
}

TEST_F(Rays, ShrinkingLowersOnlyVertexAndFaceCounts) {
    m.compute();
    m.set_input("num_rays", 10.0f);
    m.compute();
    expect_fan(mesh(), 10, color4(0.5, 0.5, 0.5, 1.0));
    EXPECT_EQ(mesh().vertices.count, 20u);
    EXPECT_EQ(mesh().faces.count, 9u);
    EXPECT_EQ(mesh().colors.count, 80u);
    EXPECT_EQ(mesh().texcoords.count, 80u);
    EXPECT_EQ(rays().built_ray_count, 10);
}

// Each coordinate is (r mod 10000) * 0.0001 - 0.5 in extended precision,
// drawn x, y, z for the first and then the second outer vertex. The draw 5000
// gives 0x1.bap-56 rather than 0 for that reason.
TEST_F(Rays, CoordinatesFollowTheDraws) {
    scripted_rand::script({0, 9999, 5000, 12345, 32767, 10000});
    m.set_input("num_rays", 2.0f);
    m.compute();
    ASSERT_EQ(mesh().vertices.count, 4u);
    EXPECT_TRUE(same_vector(mesh().vertices.data[2], vector3(-0.5f, 0x1.ffe5cap-2f, 0x1.bap-56f)));
    EXPECT_TRUE(same_vector(mesh().vertices.data[3], vector3(-0x1.0fdf3cp-2f, -0x1.c95182p-3f, -0.5f)));
    EXPECT_EQ(scripted_rand::calls(), 6u);
}

}  // namespace
