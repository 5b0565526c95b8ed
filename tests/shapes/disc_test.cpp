// The disc: a ring of n quads between radius 1 and 1.15 in the plane y = 0,
// rebuilt only when the raw segment value differs from the built count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "disc.h"
#include "hosted_module.h"
#include "scripted_rand.h"

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// The ring written out on its own: the angle and the texture coordinate
// accumulate in float, each corner takes cos and sin in double of its
// float angle (the end angle summed in extended precision, then rounded to
// double), and the outer corners scale them by the double 1.15.
struct expected_ring {
    std::vector<vector3> vertices;   // 4n + 4 entries; the first four stay at the origin
    std::vector<vector3> texcoords;  // same indexing
};

expected_ring ring_of(int n) {
    expected_ring ring;
    ring.vertices.resize(4 * n + 4);
    ring.texcoords.resize(4 * n + 4);
    const float step = float(6.283185307179586 / n);
    const float uv_step = float(1.0 / n);
    float start = 0.0f, u = 0.0f;
    for (int i = 1; i <= n; ++i) {
        const double end = double((long double)start + (long double)step);
        const float u_end = u + uv_step;
        ring.vertices[4 * i + 0] = vector3(float(std::cos(double(start))), 0, float(std::sin(double(start))));
        ring.vertices[4 * i + 1] =
            vector3(float(1.15 * std::cos(double(start))), 0, float(1.15 * std::sin(double(start))));
        ring.vertices[4 * i + 2] = vector3(float(1.15 * std::cos(end)), 0, float(1.15 * std::sin(end)));
        ring.vertices[4 * i + 3] = vector3(float(std::cos(end)), 0, float(std::sin(end)));
        ring.texcoords[4 * i + 0] = vector3(u, 0, 0);
        ring.texcoords[4 * i + 1] = vector3(u, 1, 0);
        ring.texcoords[4 * i + 2] = vector3(u_end, 1, 0);
        ring.texcoords[4 * i + 3] = vector3(u_end, 0, 0);
        start = start + step;
        u = u_end;
    }
    return ring;
}

void expect_ring(qel_mesh_content& mesh, int n) {
    const expected_ring ring = ring_of(n);
    ASSERT_EQ(mesh.vertices.count, uint32_t(4 * n + 4));
    ASSERT_EQ(mesh.faces.count, uint32_t(2 * n));
    ASSERT_GE(mesh.colors.count, mesh.vertices.count);
    ASSERT_GE(mesh.texcoords.count, mesh.vertices.count);
    for (uint32_t v = 0; v < mesh.vertices.count; ++v) {
        ASSERT_TRUE(same_vector(mesh.vertices.data[v], ring.vertices[v])) << "vertex " << v;
        ASSERT_TRUE(same_vector(mesh.texcoords.data[v], ring.texcoords[v])) << "texcoord " << v;
        ASSERT_TRUE(same_color(mesh.colors.data[v], v < 4 ? color4() : color4(1, 1, 1, 1))) << "colour " << v;
    }
    for (uint32_t i = 1; i <= uint32_t(n); ++i) {
        const uint32_t b = 4 * i;
        ASSERT_TRUE(same_face(mesh.faces.data[2 * i - 2], b + 2, b, b + 1)) << "segment " << i;
        ASSERT_TRUE(same_face(mesh.faces.data[2 * i - 1], b + 2, b + 3, b)) << "segment " << i;
    }
    EXPECT_EQ(mesh.normals.count, 0u);
}

class Disc : public ::testing::Test {
protected:
    hosted_module m{mesh_shapes_disc};
    qel_mesh_content& mesh() { return m.mesh(); }
};

TEST_F(Disc, DefaultRingOfTwentySegments) {
    m.compute();
    ASSERT_EQ(mesh().vertices.count, 84u);
    ASSERT_EQ(mesh().faces.count, 40u);
    EXPECT_TRUE(same_vector(mesh().vertices.data[4], vector3(1.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(same_vector(mesh().vertices.data[5], vector3(1.15f, 0.0f, 0.0f)));
    EXPECT_TRUE(same_vector(mesh().vertices.data[6], vector3(0x1.17fdb4p+0f, 0.0f, 0x1.6be6p-2f)));
    EXPECT_TRUE(same_vector(mesh().vertices.data[7], vector3(0x1.e6f0e2p-1f, 0.0f, 0x1.3c6ef4p-2f)));
    EXPECT_TRUE(same_face(mesh().faces.data[0], 6, 4, 5));
    EXPECT_TRUE(same_face(mesh().faces.data[1], 6, 7, 4));
    // The float accumulation carries the last corner just past 2 pi and the
    // last texture coordinate just past 1.
    EXPECT_TRUE(same_vector(mesh().vertices.data[83], vector3(1.0f, 0.0f, 0x1.8eef4cp-20f)));
    EXPECT_TRUE(same_vector(mesh().texcoords.data[83], vector3(0x1.000002p+0f, 0.0f, 0.0f)));
    expect_ring(mesh(), 20);
}

// Storage grows in steps of 50 past the index that needs it, as writing one
// element at a time does: vertex 0 first makes 50 slots, vertex 50 then 100;
// the colours start at index 4 (54 slots) and grow again at 54.
TEST_F(Disc, ArraysGrowInStepsOfFifty) {
    m.compute();
    EXPECT_EQ(mesh().vertices.capacity, 100u);
    EXPECT_EQ(mesh().colors.capacity, 104u);
    EXPECT_EQ(mesh().texcoords.capacity, 104u);
    EXPECT_EQ(mesh().faces.capacity, 50u);
}

TEST_F(Disc, OneSegmentSpansTheWholeTurn) {
    m.set_input("num_segments", 1.0f);
    m.compute();
    expect_ring(mesh(), 1);
    ASSERT_EQ(mesh().vertices.count, 8u);
    // Corners 6 and 7 lie at the float angle 2 pi, a little past the turn.
    EXPECT_TRUE(same_vector(mesh().vertices.data[6], vector3(1.15f, 0.0f, 0x1.afccb8p-23f)));
    EXPECT_TRUE(same_vector(mesh().vertices.data[7], vector3(1.0f, 0.0f, 0x1.777a5cp-23f)));
}

// No segment: the rebuild leaves nothing. An integral value then matches the
// built count, so later frames keep only the rewritten vertex 0; any other
// value (fractional, NaN, beyond the 32-bit range) rebuilds to nothing again.
TEST_F(Disc, NoSegments) {
    struct { float value; uint32_t later_vertices; } cases[] = {
        {0.0f, 1}, {-3.0f, 1}, {-0.5f, 0}, {nan, 0}, {1e30f, 0}, {-inf, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        hosted_module fresh(mesh_shapes_disc);
        fresh.set_input("num_segments", c.value);
        fresh.compute();
        EXPECT_EQ(fresh.mesh().vertices.count, 0u);
        EXPECT_EQ(fresh.mesh().faces.count, 0u);
        for (int frame = 0; frame < 2; ++frame) {
            fresh.compute();
            EXPECT_EQ(fresh.mesh().vertices.count, c.later_vertices);
            EXPECT_EQ(fresh.mesh().faces.count, 0u);
        }
        if (c.later_vertices) {
            EXPECT_TRUE(same_vector(fresh.mesh().vertices.data[0], vector3(0, 0, 0)));
        }
    }
}

// Whether a frame rebuilds shows in what it does to planted values: a
// rebuild rewrites them, a steady frame rewrites vertex 0 alone.
TEST_F(Disc, RebuildsOnlyWhenTheRawValueDiffersFromTheBuiltCount) {
    struct { float value; bool rebuilds; int segments; } cases[] = {
        {20.0f, false, 20}, {20.5f, true, 20}, {19.999f, true, 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        hosted_module fresh(mesh_shapes_disc);
        qel_mesh_content& mesh = fresh.mesh();
        fresh.set_input("num_segments", c.value);
        fresh.compute();
        const vector3 planted(9, 9, 9);
        for (int frame = 0; frame < 2; ++frame) {
            mesh.vertices.data[0] = planted;
            mesh.vertices.data[10] = planted;
            mesh.texcoords.data[10] = planted;
            mesh.colors.data[10] = color4(0.5, 0.5, 0.5, 0.5);
            mesh.faces.data[3] = face3{1, 2, 3};
            fresh.compute();
            EXPECT_TRUE(same_vector(mesh.vertices.data[0], vector3(0, 0, 0)));
            EXPECT_EQ(same_vector(mesh.vertices.data[10], planted), !c.rebuilds);
            EXPECT_EQ(same_vector(mesh.texcoords.data[10], planted), !c.rebuilds);
            EXPECT_EQ(same_color(mesh.colors.data[10], color4(0.5, 0.5, 0.5, 0.5)), !c.rebuilds);
            EXPECT_EQ(same_face(mesh.faces.data[3], 1, 2, 3), !c.rebuilds);
        }
        if (c.rebuilds) expect_ring(mesh, c.segments);  // the same ring, each frame anew
    }
}

TEST_F(Disc, ShrinkingKeepsColourAndTexcoordCounts) {
    m.set_input("num_segments", 40.0f);
    m.compute();
    std::vector<vector3> old_texcoords(mesh().texcoords.data, mesh().texcoords.data + 164);
    m.set_input("num_segments", 10.0f);
    m.compute();
    expect_ring(mesh(), 10);
    EXPECT_EQ(mesh().vertices.count, 44u);
    EXPECT_EQ(mesh().faces.count, 20u);
    EXPECT_EQ(mesh().colors.count, 164u);
    ASSERT_EQ(mesh().texcoords.count, 164u);
    for (uint32_t v = 44; v < 164; ++v)
        ASSERT_TRUE(same_vector(mesh().texcoords.data[v], old_texcoords[v])) << "beyond the new ring " << v;
    EXPECT_EQ(m.as<qel_module_mesh_disc>().built_segment_count, 10);
}

TEST_F(Disc, ConstantCountNeitherRebuildsNorDraws) {
    scripted_rand::scope draws;
    m.compute();
    const vector3* storage = mesh().vertices.data;
    m.compute(5);
    EXPECT_EQ(mesh().vertices.data, storage);
    expect_ring(mesh(), 20);
    EXPECT_EQ(scripted_rand::calls(), 0u);
}

// A count whose corner indices cannot be held in 32 bits fails before any
// storage is touched; the next usable value builds normally.
TEST_F(Disc, CountsBeyondTheIndexRangeRaiseOutOfMemory) {
    m.compute();
    for (float value : {1073741824.0f, 2147483520.0f}) {
        m.set_input("num_segments", value);
        EXPECT_THROW(m.compute(), std::bad_alloc) << value;
        EXPECT_EQ(mesh().vertices.capacity, 100u);
    }
    m.set_input("num_segments", 20.0f);
    m.compute();
    expect_ring(mesh(), 20);
}

TEST_F(Disc, LargeRingsBuildCompletely) {
    const int n = 100000;
    m.set_input("num_segments", float(n));
    m.compute();
    ASSERT_EQ(mesh().vertices.count, uint32_t(4 * n + 4));
    ASSERT_EQ(mesh().faces.count, uint32_t(2 * n));
    const face3& last = mesh().faces.data[2 * n - 1];
    EXPECT_TRUE(same_face(last, 4 * n + 2, 4 * n + 3, 4 * n));
}

}  // namespace
