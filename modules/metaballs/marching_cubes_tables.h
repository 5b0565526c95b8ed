// The marching-cubes tables of the polygoniser: corner and edge numbering of a
// voxel, the triangle table and the neighbour table.
//
// Corner c of voxel (i, j, k) is grid point (i, j, k) + corner_offsets[c]:
//
//        7-------6        y
//       /|      /|        |
//      4-------5 |        +-- x
//      | 3-----|-2       /
//      |/      |/       z
//      0-------1
//
// Edge e runs from edge_corners[e][0] to edge_corners[e][1], always from its
// end of lower coordinate to its end of higher coordinate, so two voxels that
// share an edge interpolate it in the same direction.
//
// A case index has bit c set when corner c is inside (energy above the level).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace metaballs {

constexpr int corner_count = 8;
constexpr int edge_count = 12;
constexpr int case_count = 256;
constexpr int triangle_row_length = 16;  // five triangles of three edges, then -1
constexpr int8_t end_of_row = -1;

// Offsets of the eight corners from the voxel's lowest corner, in voxel units.
inline constexpr float corner_offsets[corner_count][3] = {
    {0.0f, 0.0f, 0.0f},  // 0
    {1.0f, 0.0f, 0.0f},  // 1
    {1.0f, 0.0f, 1.0f},  // 2
    {0.0f, 0.0f, 1.0f},  // 3
    {0.0f, 1.0f, 0.0f},  // 4
    {1.0f, 1.0f, 0.0f},  // 5
    {1.0f, 1.0f, 1.0f},  // 6
    {0.0f, 1.0f, 1.0f},  // 7
};

// (first corner, second corner) of each edge.
inline constexpr int8_t edge_corners[edge_count][2] = {
    {0, 1}, {1, 2}, {3, 2}, {0, 3},  // edges 0-3: bottom face, y = 0
    {4, 5}, {5, 6}, {7, 6}, {4, 7},  // edges 4-7: top face, y = 1
    {0, 4}, {1, 5}, {3, 7}, {2, 6},  // edges 8-11: along y
};

// For each case, up to five triangles as three edge numbers each, then -1 in
// every remaining entry. Every triangle (A, B, C) in table order has
// (B - A) x (C - A) pointing from the inside corners toward the outside ones:
// counter-clockwise seen from outside the blob.
extern const int8_t triangle_table[case_count][triangle_row_length];

// What a voxel of each case emits, worked out once from triangle_table: the
// distinct edges of the row in order of first use (each becomes one vertex,
// numbered from 0 in that order) and each triangle corner as one of those
// local vertex numbers. Emitting a voxel by its plan gives exactly the
// vertices and faces that walking the row with a per-voxel edge cache gives.
struct case_plan {
    uint8_t vertex_count;                         // distinct edges, 0 to 12
    uint8_t triangle_count;                       // 0 to 5
    int8_t vertex_edges[edge_count];              // edge of local vertex 0, 1, ...
    uint8_t corner_vertices[triangle_row_length - 1];  // local vertex of each triangle corner
};
extern const std::array<case_plan, case_count> case_plans;

// The six faces of a voxel, in neighbour-table bit order.
enum voxel_face : uint8_t {
    face_x_high = 0,  // x = 1: corners 1, 2, 5, 6 -> neighbour (i+1, j, k)
    face_x_low = 1,   // x = 0: corners 0, 3, 4, 7 -> neighbour (i-1, j, k)
    face_y_high = 2,  // y = 1: corners 4, 5, 6, 7 -> neighbour (i, j+1, k)
    face_y_low = 3,   // y = 0: corners 0, 1, 2, 3 -> neighbour (i, j-1, k)
    face_z_high = 4,  // z = 1: corners 2, 3, 6, 7 -> neighbour (i, j, k+1)
    face_z_low = 5,   // z = 0: corners 0, 1, 4, 5 -> neighbour (i, j, k-1)
};
constexpr int face_count = 6;
// The four corners of each face, as a case-index mask.
inline constexpr uint8_t face_corner_masks[face_count] = {0x66, 0x99, 0xF0, 0x0F, 0xCC, 0x33};

// Bit b of entry c is set when face b of a voxel of case c has corners both
// inside and outside: the surface goes on through that face into the
// neighbour. Bits 6 and 7 are always 0. The compiler builds it (its
// definition is constexpr, so it is constant data before any code runs, and
// a fault in its builder is a compile error); static_asserts beside the
// definition check rows of it.
extern const std::array<uint8_t, case_count> neighbour_table;

}  // namespace metaballs
