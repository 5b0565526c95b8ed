// The needle: five points along x spaced by size / 5, coloured (1, size / 5, 1, 1).
#include <gtest/gtest.h>

#include <limits>

#include "hosted_module.h"
#include "scripted_rand.h"

namespace {

struct needle_case {
    float size;
    float x[5];  // each running sum, formed in extended precision, rounded to float
    float green;
};

const needle_case needle_cases[] = {
    {1.0f, {0.0f, 0.2f, 0.4f, 0.6f, 0.8f}, 0.2f},
    {0.0f, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f},
    {-2.5f, {0.0f, -0.5f, -1.0f, -1.5f, -2.0f}, -0.5f},  // runs along -x; green is not clamped
    // Adding the float-rounded spacing instead would give 0x1.389374p+1 and
    // 0x1.a0c49cp+1 for the last two points.
    {0x1.047ae2p+2f, {0.0f, 0x1.a0c49cp-1f, 0x1.a0c49cp+0f, 0x1.389376p+1f, 0x1.a0c49ep+1f}, 0x1.a0c49cp-1f},
};

TEST(Needle, FivePointsAlongXColouredBySize) {
    for (const needle_case& c : needle_cases) {
        SCOPED_TRACE(c.size);
        hosted_module m(mesh_shapes_needle);
        m.set_input("size", c.size);
        m.compute();
        qel_mesh_content& mesh = m.mesh();
        ASSERT_EQ(mesh.vertices.count, 5u);
        ASSERT_EQ(mesh.colors.count, 5u);
        for (uint32_t i = 0; i < 5; ++i) {
            EXPECT_TRUE(same_vector(mesh.vertices.data[i], vector3(c.x[i], 0.0f, 0.0f))) << "point " << i;
            EXPECT_TRUE(same_color(mesh.colors.data[i], color4(1.0, c.green, 1.0, 1.0))) << "point " << i;
        }
        EXPECT_EQ(mesh.faces.count, 0u);
        EXPECT_EQ(mesh.normals.count, 0u);
        EXPECT_EQ(mesh.texcoords.count, 0u);
    }
}

TEST(Needle, NumPointsNeverChangesTheFivePoints) {
    for (float num_points : {0.0f, 1.0f, 1000.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        hosted_module m(mesh_shapes_needle);
        m.set_input("num_points", num_points);
        m.compute(2);
        EXPECT_EQ(m.mesh().vertices.count, 5u) << num_points;
        EXPECT_EQ(m.mesh().colors.count, 5u) << num_points;
    }
}

TEST(Needle, EveryFrameFollowsTheCurrentSizeWithoutDrawing) {
    scripted_rand::scope draws;
    hosted_module m(mesh_shapes_needle);
    m.compute();
    m.set_input("size", -2.5f);
    m.compute();
    EXPECT_TRUE(same_vector(m.mesh().vertices.data[4], vector3(-2.0f, 0.0f, 0.0f)));
    EXPECT_EQ(m.mesh().colors.data[0].g, -0.5f);
    EXPECT_EQ(m.mesh().vertices.count, 5u);
    EXPECT_EQ(scripted_rand::calls(), 0u);
}

}  // namespace
