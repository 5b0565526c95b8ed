#include "marching_cubes_tables.h"

namespace metaballs {

constexpr int8_t triangle_table[case_count][triangle_row_length] = {
#include "triangle_table.inc"
};

namespace {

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

constexpr std::array<case_plan, case_count> plan_every_case() {
    std::array<case_plan, case_count> plans{};
    for (int c = 0; c < case_count; ++c) plans[std::size_t(c)] = plan_of(c);
    return plans;
}

}  // namespace

constexpr std::array<case_plan, case_count> case_plans = plan_every_case();

namespace {

constexpr uint8_t neighbour_bits_of(int case_index) {
    uint8_t bits = 0;
    for (int face = 0; face < face_count; ++face) {
        const int corners_inside = case_index & face_corner_masks[face];
        if (corners_inside != 0 && corners_inside != face_corner_masks[face]) bits |= uint8_t(1u << face);
    }
    return bits;
}

constexpr std::array<uint8_t, case_count> all_neighbour_bits() {
    std::array<uint8_t, case_count> rows{};
    for (int c = 0; c < case_count; ++c) rows[std::size_t(c)] = neighbour_bits_of(c);
    return rows;
}

}  // namespace

// Constant-initialised: valid before any code of the library runs.
std::array<uint8_t, case_count> neighbour_table = all_neighbour_bits();

void build_neighbour_table() {
    for (int c = 0; c < case_count; ++c) neighbour_table[std::size_t(c)] = neighbour_bits_of(c);
}

}  // namespace metaballs
