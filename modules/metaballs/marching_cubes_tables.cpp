/*
 * Builds two lookup tables from shorter descriptions while compiling. The triangle rows are turned
 * into case_plans by plan_of, and the face masks into neighbour_table by neighbour_bits_of, both
 * through row_for_every_case. The triangle table has to be defined first, since the plans read it
 * as a constant.
 */
#include "marching_cubes_tables.h"

namespace metaballs {

constexpr int8_t triangle_table[case_count][triangle_row_length] = {
#include "triangle_table.inc"
};

namespace {

// The table of row_of(c) for every case c, filled at compile time.
template <typename Row>
constexpr std::array<Row, case_count> row_for_every_case(Row (*row_of)(int)) {
    std::array<Row, case_count> rows{};
    for (int c = 0; c < case_count; ++c) rows[std::size_t(c)] = row_of(c);
    return rows;
}

// An edge gets a local number on first use and keeps it after that. A row 0, 8, 3, 3, 8, 1, -1
// would give vertex_edges 0, 8, 3, 1, corner_vertices 0, 1, 2, 2, 1, 3 and two triangles.
constexpr case_plan plan_of(int case_index) {
    case_plan plan{};
    int8_t local_vertex_of_edge[edge_count] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int corners = 0;
    for (const int8_t* e = triangle_table[case_index]; *e != end_of_row; ++e, ++corners) {
        if (local_vertex_of_edge[*e] < 0) {
            local_vertex_of_edge[*e] = int8_t(plan.vertex_count);
            plan.vertex_edges[plan.vertex_count++] = *e;
        }
        plan.corner_vertices[corners] = uint8_t(local_vertex_of_edge[*e]);
    }
    plan.triangle_count = uint8_t(corners / 3);
    return plan;
}

}  // namespace

constexpr std::array<case_plan, case_count> case_plans = row_for_every_case(plan_of);

namespace {

constexpr uint8_t neighbour_bits_of(int case_index) {
    uint8_t bits = 0;
    for (int face = 0; face < face_count; ++face) {
        // Case 0x01 keeps 0x01 of mask 0x99, neither none nor all of it, so bit 1 is set; mask
        // 0x66 leaves 0 and sets nothing. The full result is 0x2A.
        const int corners_inside = case_index & face_corner_masks[face];
        if (corners_inside != 0 && corners_inside != face_corner_masks[face]) bits |= uint8_t(1u << face);
    }
    return bits;
}

}  // namespace

constexpr std::array<uint8_t, case_count> neighbour_table = row_for_every_case(neighbour_bits_of);

namespace {

constexpr bool only_face_bits_set() {
    for (uint8_t row : neighbour_table)
        if (row >> face_count) return false;
    return true;
}

constexpr uint8_t faces_bit(voxel_face a, voxel_face b, voxel_face c) {
    return uint8_t(1u << a | 1u << b | 1u << c);
}

}  // namespace

static_assert(neighbour_table[0x00] == 0 && neighbour_table[0xFF] == 0, "all out or all in: no face crossed");
static_assert(neighbour_table[0x01] == faces_bit(face_x_low, face_y_low, face_z_low), "corner 0 alone");
static_assert(neighbour_table[0x40] == faces_bit(face_x_high, face_y_high, face_z_high), "corner 6 alone");
static_assert(neighbour_table[0xFE] == neighbour_table[0x01], "inside and outside swapped");
static_assert(only_face_bits_set(), "bits 6 and 7 are never set");

}  // namespace metaballs
