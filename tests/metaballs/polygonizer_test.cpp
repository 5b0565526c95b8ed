// The surface-tracking polygoniser on fixed ball layouts: shapes, order of
// emission, single voxels, the edge cache, normals and the walk's limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "full_grid_sweep.h"
#include "marching_cubes_tables.h"
#include "mesh_checks.h"
#include "metaball_field.h"
#include "scripted_rand.h"

namespace {

using metaballs::metaball_field;
using namespace mesh_checks;

struct Polygonizer : ::testing::Test {
    scripted_rand::scope draws;
    metaball_field field;

    Polygonizer() {
        field.set_grid_size(40);
    }

    void place(std::vector<vector3> centres, float strength = 1.0f) {
        field.num_balls = int32_t(centres.size());
        for (size_t b = 0; b < centres.size(); ++b) {
            field.balls[b].center = centres[b];
            field.balls[b].strength = strength;
        }
    }

    std::vector<welded_triangle> welded() const {
        return welded_triangles(field.faces.data, field.faces.count, weld(field.vertices.data, field.vertices.count));
    }

    // Counts, index range and finiteness that every frame must satisfy.
    void expect_consistent_output() const {
        ASSERT_EQ(field.vertices.count, uint32_t(field.num_vertices));
        ASSERT_EQ(field.normals.count, uint32_t(field.num_vertices));
        ASSERT_EQ(field.texcoords.count, uint32_t(field.num_vertices));
        ASSERT_EQ(field.faces.count, uint32_t(field.num_triangles));
        EXPECT_EQ(field.triangle_corner, 0);
        EXPECT_EQ(field.open_count, 0);
        for (uint32_t f = 0; f < field.faces.count; ++f) {
            const face3& t = field.faces.data[f];
            ASSERT_LT(t.a, field.vertices.count);
            ASSERT_LT(t.b, field.vertices.count);
            ASSERT_LT(t.c, field.vertices.count);
        }
        for (uint32_t v = 0; v < field.vertices.count; ++v) {
            const vector3& n = field.normals.data[v];
            ASSERT_NEAR(length(n), 1.0, 1e-5) << "vertex " << v;
            const vector3& uv = field.texcoords.data[v];
            EXPECT_EQ(uv.x, 0.5f * n.x + 0.5f);
            EXPECT_EQ(uv.y, -0.5f * n.y + 0.5f);
            EXPECT_EQ(uv.z, 0.0f);
        }
    }
};

TEST_F(Polygonizer, LoneBallIsAClosedOutwardSphereOfRadiusPointOne) {
    const vector3 c{0.013f, -0.021f, 0.007f};
    place({c});
    field.polygonize();
    expect_consistent_output();
    ASSERT_GT(field.num_triangles, 50);
    for (uint32_t v = 0; v < field.vertices.count; ++v) {
        const vector3 d = sub(field.vertices.data[v], c);
        EXPECT_NEAR(length(d), 0.1, 0.01) << "vertex " << v;
        EXPECT_GT(dot(field.normals.data[v], d), 0.99 * length(d)) << "normal of vertex " << v;
    }
    for (uint32_t f = 0; f < field.faces.count; ++f) {
        const face3& t = field.faces.data[f];
        const vector3& a = field.vertices.data[t.a];
        EXPECT_GT(dot(face_normal(field.vertices.data, t), sub(a, c)), 0.0) << "face " << f << " seen from outside";
    }
    const auto triangles = welded();
    EXPECT_EQ(closedness_fault(triangles), "");
    EXPECT_EQ(component_count(triangles, field.vertices.count), 1);
}

// Every surface voxel around an edge emits its own vertex there: an interior
// crossed edge is shared by four voxels, so every position appears four times.
TEST_F(Polygonizer, SharedEdgeGetsOneVertexPerVoxelAtOnePosition) {
    place({vector3{0.013f, -0.021f, 0.007f}});
    field.polygonize();
    const std::vector<uint32_t> id = weld(field.vertices.data, field.vertices.count, 1e-6f);
    std::map<uint32_t, int> copies;
    for (uint32_t representative : id) ++copies[representative];
    for (const auto& [representative, n] : copies) EXPECT_EQ(n, 4) << "vertex " << representative;
}

TEST_F(Polygonizer, TwoBallsInOneBlobAreEmittedOnce) {
    place({vector3{-0.03f, 0.011f, 0.0f}, vector3{0.03f, -0.004f, 0.002f}});
    field.polygonize();
    expect_consistent_output();
    const auto triangles = welded();
    EXPECT_EQ(closedness_fault(triangles), "");  // a second copy would use every edge four times
    EXPECT_EQ(component_count(triangles, field.vertices.count), 1);

    reference::full_grid_sweep sweep;
    sweep.run(field, false);
    EXPECT_EQ(field.faces.count, sweep.faces.size());
}

TEST_F(Polygonizer, TwoBlobsFarApartComeOutFirstBallFirst) {
    const vector3 first{0.5f, 0.1f, -0.2f}, second{-0.5f, -0.1f, 0.3f};
    place({first, second});
    field.polygonize();
    expect_consistent_output();
    const auto triangles = welded();
    EXPECT_EQ(closedness_fault(triangles), "");
    EXPECT_EQ(component_count(triangles, field.vertices.count), 2);
    uint32_t f = 0;
    while (f < field.faces.count && field.vertices.data[field.faces.data[f].a].x > 0.0f) ++f;
    const uint32_t first_blob_faces = f;
    EXPECT_GT(first_blob_faces, 50u);
    for (; f < field.faces.count; ++f) EXPECT_LT(field.vertices.data[field.faces.data[f].a].x, 0.0f) << f;
    EXPECT_NEAR(double(first_blob_faces), field.faces.count / 2.0, field.faces.count * 0.1);
}

TEST_F(Polygonizer, BlobPressedAgainstAFaceIsCappedAndClosed) {
    const struct {
        vector3 centre;
        float strength;
    } cases[] = {
        {{0.95f, 0.0f, 0.0f}, 1.0f},
        {{0.0f, -0.95f, 0.0f}, 4.0f},
        {{0.95f, 0.95f, -0.95f}, 9.0f},  // a corner of the cube
    };
    for (const auto& c : cases) {
        place({c.centre}, c.strength);
        field.polygonize();
        expect_consistent_output();
        int capped = 0;
        for (uint32_t v = 0; v < field.vertices.count; ++v) {
            const vector3& p = field.vertices.data[v];
            for (float coordinate : {p.x, p.y, p.z}) {
                ASSERT_GE(coordinate, -1.0f);
                ASSERT_LE(coordinate, 1.0f);
                capped += std::fabs(coordinate) > 0.95f;
            }
        }
        EXPECT_GT(capped, 0) << "no vertex between the outer layer and the next";
        EXPECT_EQ(closedness_fault(welded()), "");
        EXPECT_EQ(component_count(welded(), field.vertices.count), 1);
    }
}

// Sets the eight corner energies of voxel (i, j, k) as this frame's cache:
// `inside` for the corners in the case, `outside` for the others.
void prepare_voxel(metaball_field& f, int i, int j, int k, int case_index, float inside, float outside) {
    std::memset(f.point_status, 0, 41 * 41 * 41);
    std::memset(f.voxel_status, 0, 40 * 40 * 40);
    for (int c = 0; c < 8; ++c) {
        const float* o = metaballs::corner_offsets[c];
        const int index = f.point_index(i + int(o[0]), j + int(o[1]), k + int(o[2]));
        f.energy[index] = (case_index >> c & 1) ? inside : outside;
        f.point_status[index] = 1;
    }
}

// Case 61 has five triangles over seven distinct edges, first met in the
// order 0, 5, 7, 9, 10, 11, 1.
TEST_F(Polygonizer, VoxelOfCase61WritesSevenVerticesAndFifteenIndices) {
    prepare_voxel(field, 10, 11, 12, 61, 300.0f, 0.0f);
    EXPECT_EQ(field.compute_voxel(10, 11, 12), 61);
    EXPECT_TRUE(field.is_voxel_computed(10, 11, 12));
    EXPECT_EQ(field.num_vertices, 7);
    EXPECT_EQ(field.num_triangles, 5);
    const uint32_t expected_faces[5][3] = {{0, 1, 2}, {3, 1, 0}, {0, 2, 4}, {5, 6, 0}, {0, 4, 5}};
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(field.faces.data[f].a, expected_faces[f][0]) << f;
        EXPECT_EQ(field.faces.data[f].b, expected_faces[f][1]) << f;
        EXPECT_EQ(field.faces.data[f].c, expected_faces[f][2]) << f;
    }
    const int edge_of_vertex[7] = {0, 5, 7, 9, 10, 11, 1};
    for (int v = 0; v < 7; ++v) {
        const int c0 = metaballs::edge_corners[edge_of_vertex[v]][0];
        const int c1 = metaballs::edge_corners[edge_of_vertex[v]][1];
        // t = (100 - first energy) / (second - first energy)
        const float t = (61 >> c0 & 1) ? 2.0f / 3.0f : 1.0f / 3.0f;
        const float* o0 = metaballs::corner_offsets[c0];
        const float* o1 = metaballs::corner_offsets[c1];
        const float expected[3] = {field.grid_to_world(10) + 0.05f * (o0[0] + t * (o1[0] - o0[0])),
                                   field.grid_to_world(11) + 0.05f * (o0[1] + t * (o1[1] - o0[1])),
                                   field.grid_to_world(12) + 0.05f * (o0[2] + t * (o1[2] - o0[2]))};
        EXPECT_NEAR(field.vertices.data[v].x, expected[0], 1e-6) << v;
        EXPECT_NEAR(field.vertices.data[v].y, expected[1], 1e-6) << v;
        EXPECT_NEAR(field.vertices.data[v].z, expected[2], 1e-6) << v;
    }
}

TEST_F(Polygonizer, VoxelsOfCases0And255EmitNothingButAreMarkedComputed) {
    for (int case_index : {0, 255}) {
        prepare_voxel(field, 5, 6, 7, case_index, 500.0f, 1.0f);
        field.num_vertices = field.num_triangles = 0;
        EXPECT_EQ(field.compute_voxel(5, 6, 7), case_index);
        EXPECT_EQ(field.num_vertices, 0);
        EXPECT_EQ(field.num_triangles, 0);
        EXPECT_TRUE(field.is_voxel_computed(5, 6, 7));
    }
}

TEST_F(Polygonizer, DownwardSearchPassesAllInsideVoxelsAndMarksThem) {
    place({vector3{0.01f, 0.01f, 0.01f}}, 16.0f);  // radius 0.4: the ball's voxel is deep inside
    field.polygonize();
    const int i = field.world_to_grid(0.01f);
    EXPECT_TRUE(field.is_voxel_computed(i, i, i));
    int k = i;
    while (k > 0 && field.is_voxel_computed(i, i, k - 1)) --k;
    EXPECT_LT(k, i - 5) << "the search went down through the inside";
    EXPECT_EQ(closedness_fault(welded()), "");
}

// The edge cache has to name vertices beyond 65,535: a 16-bit cache with
// 0xFFFF as its empty mark would re-emit vertex 65,535 and wrap 65,536 to 0.
TEST_F(Polygonizer, VertexNumbersBeyondSixteenBitsStayExact) {
    prepare_voxel(field, 10, 11, 12, 61, 300.0f, 0.0f);
    field.num_vertices = 65534;
    field.num_triangles = 0;
    EXPECT_EQ(field.compute_voxel(10, 11, 12), 61);
    EXPECT_EQ(field.num_vertices, 65534 + 7);
    EXPECT_EQ(field.vertices.count, 65534u + 7u);
    const uint32_t expected_faces[5][3] = {{0, 1, 2}, {3, 1, 0}, {0, 2, 4}, {5, 6, 0}, {0, 4, 5}};
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(field.faces.data[f].a, 65534u + expected_faces[f][0]) << f;
        EXPECT_EQ(field.faces.data[f].b, 65534u + expected_faces[f][1]) << f;
        EXPECT_EQ(field.faces.data[f].c, 65534u + expected_faces[f][2]) << f;
    }
}

// Where two blobs just touch, the gradients of the two balls cancel. The
// normal there is the direction out of the nearest ball (the first of equally
// near ones); on a ball centre, where no direction exists at all, it is +y.
TEST_F(Polygonizer, VanishingGradientGivesADefinedUnitNormal) {
    const float a = std::sqrt(0.02f);  // 2 / a^2 = 100: the pinch lies on the surface
    place({vector3{-a, 0.0f, 0.0f}, vector3{a, 0.0f, 0.0f}});
    const struct {
        vector3 position, normal;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},   // the pinch, out of ball 0
        {{-a, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},     // on ball 0's centre
    };
    for (const auto& c : cases) {
        vector3 normal{7.0f, 7.0f, 7.0f}, uv{0.0f, 0.0f, 0.0f};
        field.vertex_normal_and_uv(c.position, normal, uv);
        EXPECT_EQ(normal.x, c.normal.x);
        EXPECT_EQ(normal.y, c.normal.y);
        EXPECT_EQ(normal.z, c.normal.z);
        EXPECT_EQ(uv.x, 0.5f * c.normal.x + 0.5f);
        EXPECT_EQ(uv.y, -0.5f * c.normal.y + 0.5f);
        EXPECT_EQ(uv.z, 0.0f);
    }
    // Away from the pinch the normal is the normalised negative gradient.
    vector3 normal, uv;
    field.vertex_normal_and_uv(vector3{0.0f, 0.1f, 0.0f}, normal, uv);
    EXPECT_EQ(normal.x, 0.0f);
    EXPECT_FLOAT_EQ(normal.y, 1.0f);
}

TEST_F(Polygonizer, TouchingBlobsGiveFiniteUnitNormalsEverywhere) {
    const float a = std::sqrt(0.02f);
    for (float shift : {0.0f, 0.0125f, 0.025f}) {  // the pinch on a grid point, on an edge, in a voxel
        place({vector3{-a + shift, 0.0f, 0.0f}, vector3{a + shift, 0.0f, 0.0f}});
        field.polygonize();
        expect_consistent_output();
    }
}

// The walk trusts the grid's outer faces to stop it; the start of each search
// is the one place where a ball could point outside the grid.
TEST_F(Polygonizer, BallsOutsideTheGridOrUnusualLevelsStayInsideIt) {
    const struct {
        vector3 centre;
        float level;
    } cases[] = {
        {{1.5f, 0.0f, 0.0f}, 100.0f},
        {{-7.0f, 3.0f, 1e30f}, 100.0f},
        {{NAN, NAN, NAN}, 100.0f},
        {{0.0f, 0.0f, 0.0f}, -1.0f},  // every point inside: the search ends at the bottom layer
        {{0.0f, 0.0f, 0.0f}, NAN},
    };
    for (const auto& c : cases) {
        place({c.centre});
        field.level = c.level;
        field.polygonize();
        EXPECT_EQ(field.open_count, 0);
        EXPECT_EQ(field.faces.count, uint32_t(field.num_triangles));
    }
}

TEST_F(Polygonizer, OpenListGrowsAndEndsEachFrameEmpty) {
    place({vector3{-0.4f, 0.0f, 0.0f}, vector3{0.4f, 0.0f, 0.0f}}, 9.0f);
    field.polygonize();
    EXPECT_GT(field.open_capacity, 8);
    EXPECT_EQ(field.open_capacity & (field.open_capacity - 1), 0) << "doubled from 8";
    EXPECT_EQ(field.open_count, 0);
    EXPECT_EQ(closedness_fault(welded()), "");
}

// polygonize() computes normals several vertices at a time after the walk;
// they must be bit for bit what vertex_normal_and_uv() gives one at a time.
TEST_F(Polygonizer, NormalsOfAFrameAreExactlyThoseOfOneVertexAtATime) {
    for (int b = 0; b < 12; ++b)
        field.balls[b].center = vector3{0.07f * float(b % 4) - 0.1f, 0.05f * float(b % 3), -0.03f * float(b)};
    field.num_balls = 12;
    field.polygonize();
    ASSERT_GT(field.num_vertices, 100);
    for (uint32_t v = 0; v < field.vertices.count; ++v) {
        vector3 normal, uv;
        field.vertex_normal_and_uv(field.vertices.data[v], normal, uv);
        ASSERT_EQ(std::memcmp(&normal, &field.normals.data[v], sizeof normal), 0) << "vertex " << v;
        ASSERT_EQ(std::memcmp(&uv, &field.texcoords.data[v], sizeof uv), 0) << "vertex " << v;
    }
}

}  // namespace
