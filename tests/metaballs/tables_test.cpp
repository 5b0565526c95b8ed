// The marching-cubes tables: the stored triangle table against the published
// one it is rewritten from, its shape, the winding of every triangle, and
// the neighbour table.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "marching_cubes_tables.h"

namespace {

using namespace metaballs;

std::vector<int> stored_row(int case_index) {
    std::vector<int> row;
    for (int e = 0; e < triangle_row_length; ++e) row.push_back(triangle_table[case_index][e]);
    return row;
}

std::vector<int> padded(std::vector<int> entries) {
    entries.resize(triangle_row_length, -1);
    return entries;
}

TEST(TriangleTable, TellingRowsAsStored) {
    const struct {
        int case_index;
        std::vector<int> entries;
    } rows[] = {
        {0, {}},
        {1, {3, 0, 8}},
        {2, {9, 0, 1}},
        {3, {3, 1, 8, 1, 9, 8}},
        {8, {2, 3, 10}},
        {61, {0, 5, 7, 9, 5, 0, 0, 7, 10, 11, 1, 0, 0, 10, 11}},
        {127, {6, 7, 10}},
        {128, {10, 7, 6}},
        {254, {8, 0, 3}},
        {255, {}},
    };
    for (const auto& r : rows) EXPECT_EQ(stored_row(r.case_index), padded(r.entries)) << "case " << r.case_index;
}

TEST(TriangleTable, RowsHoldWholeTrianglesThenEndMarks) {
    int triangles = 0, rows_of_five = 0;
    for (int c = 0; c < case_count; ++c) {
        int length = 0;
        while (length < triangle_row_length && triangle_table[c][length] != end_of_row) {
            EXPECT_GE(triangle_table[c][length], 0) << "case " << c;
            EXPECT_LT(triangle_table[c][length], edge_count) << "case " << c;
            ++length;
        }
        for (int e = length; e < triangle_row_length; ++e) EXPECT_EQ(triangle_table[c][e], -1) << "case " << c;
        ASSERT_EQ(length % 3, 0) << "case " << c;
        ASSERT_LE(length, 15) << "case " << c;
        triangles += length / 3;
        rows_of_five += length == 15;
        EXPECT_EQ(length == 0, c == 0 || c == 255) << "case " << c;
    }
    EXPECT_EQ(triangles, 820);
    EXPECT_EQ(rows_of_five, 32);
}

// The stored table is generated data: it must be the published table with
// edges 10 and 11 exchanged and every triangle (a, b, c) stored as (c, a, b).
TEST(TriangleTable, IsThePublishedTableRewrittenForOurNumbering) {
    std::ifstream in(QEL_SOURCE_DIR "/modules/metaballs/data/marching_cubes_triangles.txt");
    ASSERT_TRUE(in) << "published table missing";
    std::vector<std::vector<int>> published;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream numbers(line);
        std::vector<int> row;
        for (int v; numbers >> v;) row.push_back(v);
        published.push_back(row);
    }
    ASSERT_EQ(published.size(), size_t(case_count));
    for (int c = 0; c < case_count; ++c) {
        ASSERT_EQ(published[c].size(), size_t(triangle_row_length)) << "case " << c;
        std::vector<int> expected;
        for (int t = 0; t + 2 < triangle_row_length && published[c][t] != -1; t += 3) {
            auto renamed = [](int e) { return e == 10 ? 11 : e == 11 ? 10 : e; };
            expected.push_back(renamed(published[c][t + 2]));
            expected.push_back(renamed(published[c][t]));
            expected.push_back(renamed(published[c][t + 1]));
        }
        EXPECT_EQ(stored_row(c), padded(expected)) << "case " << c;
    }
}

TEST(VoxelNumbering, EveryEdgeRunsFromLowToHighAlongOneAxis) {
    for (int e = 0; e < edge_count; ++e) {
        const float* a = corner_offsets[edge_corners[e][0]];
        const float* b = corner_offsets[edge_corners[e][1]];
        int axes_changed = 0;
        for (int axis = 0; axis < 3; ++axis) {
            if (a[axis] == b[axis]) continue;
            ++axes_changed;
            EXPECT_EQ(a[axis], 0.0f) << "edge " << e;
            EXPECT_EQ(b[axis], 1.0f) << "edge " << e;
        }
        EXPECT_EQ(axes_changed, 1) << "edge " << e;
    }
    EXPECT_EQ(corner_offsets[2][0], 1.0f);  // corner 2 is (1, 0, 1): y is the second axis
    EXPECT_EQ(corner_offsets[2][1], 0.0f);
    EXPECT_EQ(corner_offsets[2][2], 1.0f);
}

// For every case, a voxel whose corners are inside (1) or outside (0) as the
// case says, so every vertex sits at its edge's midpoint. Each triangle's
// (B - A) x (C - A) must point from inside to outside: along the falling
// gradient of the trilinear interpolation of the corner values, taken at the
// triangle's centre.
TEST(TriangleTable, EveryTriangleFacesFromInsideToOutside) {
    auto midpoint = [](int edge, int axis) {
        return 0.5f * (corner_offsets[edge_corners[edge][0]][axis] + corner_offsets[edge_corners[edge][1]][axis]);
    };
    for (int c = 0; c < case_count; ++c) {
        for (int t = 0; triangle_table[c][t] != end_of_row; t += 3) {
            float p[3][3];
            for (int v = 0; v < 3; ++v)
                for (int axis = 0; axis < 3; ++axis) p[v][axis] = midpoint(triangle_table[c][t + v], axis);
            const float u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const float w[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            const float normal[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
            float centre[3];
            for (int axis = 0; axis < 3; ++axis) centre[axis] = (p[0][axis] + p[1][axis] + p[2][axis]) / 3.0f;
            // Gradient of sum over corners of value * product of (x or 1 - x) per axis.
            float gradient[3] = {0.0f, 0.0f, 0.0f};
            for (int corner = 0; corner < corner_count; ++corner) {
                if (!(c >> corner & 1)) continue;
                float weight[3], slope[3];
                for (int axis = 0; axis < 3; ++axis) {
                    const bool high = corner_offsets[corner][axis] == 1.0f;
                    weight[axis] = high ? centre[axis] : 1.0f - centre[axis];
                    slope[axis] = high ? 1.0f : -1.0f;
                }
                gradient[0] += slope[0] * weight[1] * weight[2];
                gradient[1] += weight[0] * slope[1] * weight[2];
                gradient[2] += weight[0] * weight[1] * slope[2];
            }
            const float outward = -(normal[0] * gradient[0] + normal[1] * gradient[1] + normal[2] * gradient[2]);
            EXPECT_GT(outward, 0.0f) << "case " << c << ", triangle " << t / 3;
        }
    }
}

TEST(NeighbourTable, NamesTheFacesWithMixedCorners) {
    const struct {
        int case_index;
        uint8_t faces;
    } rows[] = {
        {0x00, 0},
        {0xFF, 0},
        {0x01, 1 << face_x_low | 1 << face_y_low | 1 << face_z_low},     // corner 0 alone
        {0x40, 1 << face_x_high | 1 << face_y_high | 1 << face_z_high},  // corner 6 alone
        {0x0F, 1 << face_x_high | 1 << face_x_low | 1 << face_z_high | 1 << face_z_low},  // bottom layer
        {0x66, 1 << face_y_high | 1 << face_y_low | 1 << face_z_high | 1 << face_z_low},  // x = 1 face
    };
    for (const auto& r : rows) EXPECT_EQ(neighbour_table[r.case_index], r.faces) << "case " << r.case_index;
    for (int c = 0; c < case_count; ++c) {
        EXPECT_EQ(neighbour_table[c] & 0xC0, 0) << "case " << c;
        EXPECT_EQ(neighbour_table[c], neighbour_table[255 - c]) << "inside and outside swapped, case " << c;
    }
}

}  // namespace
