// The marching-cubes polygoniser of metaball_field: it tracks the surface
// instead of sweeping the grid.
//
// For each ball, a downward search from the ball's voxel finds the first
// voxel the surface passes through; from there the walk floods across the
// voxels the surface continues into (neighbour_table), using the open list
// as a stack. Each voxel is computed at most once per frame (voxel_status),
// each grid point's energy evaluated at most once (point_status), so the
// work is proportional to the surface, not to the grid.
//
// Why no index is ever checked during the walk: every grid point on the
// grid's outer faces reads 0. A voxel's face on the grid boundary therefore
// has four equal corners, all on one side of the level, and never names a
// neighbour beyond the grid. The downward search could leave through the
// bottom only if the boundary counted as inside (a negative level); it stops
// at the bottom layer all the same. The start voxel of each search is clamped
// into the grid once.
//
// Vertices are shared only between the triangles of one voxel (its case
// plan); a vertex on an edge common to several voxels is emitted by each of
// them, at the same position within float precision.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "marching_cubes_tables.h"
#include "metaball_field.h"

// The batched paths (vertex interpolation three components at a time,
// normals four vertices at a time) use SSE2, which every x86-64 processor
// has. Each lane does the float operations of the portable code beside it, in
// the same order; defining QEL_METABALLS_PORTABLE builds that code instead,
// which is how the tests hold the two to the same results bit for bit.
#if defined(__SSE2__) && !defined(QEL_METABALLS_PORTABLE)
#define QEL_METABALLS_SSE2 1
#include <emmintrin.h>
#else
#define QEL_METABALLS_SSE2 0
#endif

namespace metaballs {

namespace {

constexpr int all_inside = 255;

// Normal of a vertex at which the summed gradient gives no direction (the
// pinch point where two blobs just touch, or a vertex on a ball centre), when
// no nearest ball gives one either.
const vector3 fallback_up_normal{0.0f, 1.0f, 0.0f};

void store_texcoord(const vector3& normal, vector3& texcoord) {
    texcoord.x = 0.5f * normal.x + 0.5f;
    texcoord.y = -0.5f * normal.y + 0.5f;
}

// True when normalising by this length gives a finite unit vector.
bool usable_length(float length, float inverse) {
    return length > 0.0f && length <= FLT_MAX && inverse <= FLT_MAX;
}

#if QEL_METABALLS_SSE2
// corner_offsets as four-lane vectors (the fourth lane 0).
const __m128 padded_offsets[corner_count] = {
    _mm_setr_ps(corner_offsets[0][0], corner_offsets[0][1], corner_offsets[0][2], 0.0f),
    _mm_setr_ps(corner_offsets[1][0], corner_offsets[1][1], corner_offsets[1][2], 0.0f),
    _mm_setr_ps(corner_offsets[2][0], corner_offsets[2][1], corner_offsets[2][2], 0.0f),
    _mm_setr_ps(corner_offsets[3][0], corner_offsets[3][1], corner_offsets[3][2], 0.0f),
    _mm_setr_ps(corner_offsets[4][0], corner_offsets[4][1], corner_offsets[4][2], 0.0f),
    _mm_setr_ps(corner_offsets[5][0], corner_offsets[5][1], corner_offsets[5][2], 0.0f),
    _mm_setr_ps(corner_offsets[6][0], corner_offsets[6][1], corner_offsets[6][2], 0.0f),
    _mm_setr_ps(corner_offsets[7][0], corner_offsets[7][1], corner_offsets[7][2], 0.0f),
};
#endif

}  // namespace

void metaball_field::polygonize() {
    num_triangles = 0;
    triangle_corner = 0;
    num_vertices = 0;
    open_count = 0;  // a walk cut short by a failed allocation leaves entries behind
    vertices.count = 0;
    normals.count = 0;
    texcoords.count = 0;
    faces.count = 0;
    if (!energy) return;  // no grid: nothing to track

    const size_t points_per_axis = size_t(grid_size) + 1;
    const size_t voxels_per_axis = size_t(grid_size);
    std::memset(point_status, 0, points_per_axis * points_per_axis * points_per_axis);
    std::memset(voxel_status, 0, voxels_per_axis * voxels_per_axis * voxels_per_axis);

    const int32_t count = balls_in_use();
    for (int32_t b = 0; b < count; ++b) search_and_trace(balls[b]);

    compute_normals_from(0);
}

// Searches downward from the ball's voxel for the surface and traces the
// whole surface component found there.
void metaball_field::search_and_trace(const metaball& ball) {
    const int32_t top = grid_size - 1;
    auto start_index = [&](float p) {
        const int32_t g = world_to_grid(p);
        return g < 0 ? 0 : (g > top ? top : g);
    };
    const int32_t i = start_index(ball.center.x);
    const int32_t j = start_index(ball.center.y);
    int32_t k = start_index(ball.center.z);

    int case_index;
    for (;;) {
        if (is_voxel_computed(i, j, k)) return;  // this surface is traced already
        case_index = classify_and_emit<false>(i, j, k);
        if (case_index != all_inside || k == 0) break;
        --k;
    }

    add_neighbours(case_index, i, j, k);
    while (open_count > 0) {
        --open_count;
        const voxel_index v = open_voxels[open_count];
        add_neighbours(classify_and_emit<false>(v.i, v.j, v.k), v.i, v.j, v.k);
    }
}

void metaball_field::add_neighbours(int case_index, int32_t i, int32_t j, int32_t k) {
    const uint8_t faces_crossed = neighbour_table[size_t(case_index) & 0xFF];
    if (faces_crossed == 0) return;
    const int32_t here = voxel_number(i, j, k);
    const int32_t row = grid_size;
    const int32_t layer = grid_size * grid_size;
    if (faces_crossed & (1u << face_x_high)) push_untouched_voxel(here + 1, i + 1, j, k);
    if (faces_crossed & (1u << face_x_low)) push_untouched_voxel(here - 1, i - 1, j, k);
    if (faces_crossed & (1u << face_y_high)) push_untouched_voxel(here + row, i, j + 1, k);
    if (faces_crossed & (1u << face_y_low)) push_untouched_voxel(here - row, i, j - 1, k);
    if (faces_crossed & (1u << face_z_high)) push_untouched_voxel(here + layer, i, j, k + 1);
    if (faces_crossed & (1u << face_z_low)) push_untouched_voxel(here - layer, i, j, k - 1);
}

inline void metaball_field::push_untouched_voxel(int32_t number, int32_t i, int32_t j, int32_t k) {
    uint8_t& status = voxel_status[number];
    if (status != voxel_untouched) return;  // computed or already queued
    if (open_count == open_capacity) grow_open_list();
    open_voxels[open_count] = voxel_index{i, j, k};
    status = voxel_queued;
    ++open_count;
}

// Doubles the open list's storage, keeping its entries.
void metaball_field::grow_open_list() {
    const int32_t new_capacity = open_capacity > 0 ? open_capacity * 2 : initial_open_capacity;
    voxel_index* grown = new voxel_index[size_t(new_capacity)];
    for (int32_t e = 0; e < open_count; ++e) grown[e] = open_voxels[e];
    delete[] open_voxels;
    open_voxels = grown;
    open_capacity = new_capacity;
}

// Test hook (see metaball_field.h): one voxel, normals included.
int metaball_field::compute_voxel(int32_t i, int32_t j, int32_t k) {
    return classify_and_emit<true>(i, j, k);
}

// compute_voxel. The voxel's case plan stands in for the per-voxel edge
// cache: vertex `first + v` is the one on the plan's v-th distinct edge, and
// faces name vertices as `first` plus the plan's local numbers, so vertex
// numbers are full 32-bit values with no reserved mark.
//
// With with_normals false the vertices' normals and texture coordinates are
// left for compute_normals_from(), which gives each vertex exactly the values
// vertex_normal_and_uv() would, several vertices at a time.
template <bool with_normals>
int metaball_field::classify_and_emit(int32_t i, int32_t j, int32_t k) {
    const int32_t row = grid_size + 1;
    const int32_t layer = row * row;
    const int32_t base = point_index(i, j, k);
    float s[corner_count];
    s[0] = grid_point_energy_at(base, i, j, k);
    s[1] = grid_point_energy_at(base + 1, i + 1, j, k);
    s[2] = grid_point_energy_at(base + 1 + layer, i + 1, j, k + 1);
    s[3] = grid_point_energy_at(base + layer, i, j, k + 1);
    s[4] = grid_point_energy_at(base + row, i, j + 1, k);
    s[5] = grid_point_energy_at(base + 1 + row, i + 1, j + 1, k);
    s[6] = grid_point_energy_at(base + 1 + row + layer, i + 1, j + 1, k + 1);
    s[7] = grid_point_energy_at(base + row + layer, i, j + 1, k + 1);

    const float l = level;
    const int case_index = int(s[0] > l) | int(s[1] > l) << 1 | int(s[2] > l) << 2 | int(s[3] > l) << 3 |
                           int(s[4] > l) << 4 | int(s[5] > l) << 5 | int(s[6] > l) << 6 | int(s[7] > l) << 7;

    const case_plan& plan = case_plans[size_t(case_index)];
    if (plan.triangle_count != 0) {
        const float wx = grid_to_world(i);
        const float wy = grid_to_world(j);
        const float wz = grid_to_world(k);
#if QEL_METABALLS_SSE2
        const __m128 lowest_corner = _mm_setr_ps(wx, wy, wz, 0.0f);
#endif
        const uint32_t first = uint32_t(num_vertices);
        vector3* position = vertices.at_run(first, plan.vertex_count);
        vector3* normal = normals.at_run(first, plan.vertex_count);
        vector3* texcoord = texcoords.at_run(first, plan.vertex_count);
        for (int v = 0; v < plan.vertex_count; ++v) {
            const int e = plan.vertex_edges[v];
            const int c0 = edge_corners[e][0];
            const int c1 = edge_corners[e][1];
            // Exactly one end of a listed edge is inside, so the two energies
            // differ (and t lies in [0, 1]).
            const float t = (level - s[c0]) / (s[c1] - s[c0]);
#if QEL_METABALLS_SSE2
            // The three components at once; each lane does the scalar
            // operations below, in the same order.
            const __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.0f - t), padded_offsets[c0]),
                                        _mm_mul_ps(_mm_set1_ps(t), padded_offsets[c1]));
            alignas(16) float world[4];
            _mm_store_ps(world, _mm_add_ps(_mm_mul_ps(p, _mm_set1_ps(voxel_size)), lowest_corner));
            position[v] = vector3{world[0], world[1], world[2]};
#else
            const float* o0 = corner_offsets[c0];
            const float* o1 = corner_offsets[c1];
            const float px = (1.0f - t) * o0[0] + t * o1[0];
            const float py = (1.0f - t) * o0[1] + t * o1[1];
            const float pz = (1.0f - t) * o0[2] + t * o1[2];
            position[v] = vector3{px * voxel_size + wx, py * voxel_size + wy, pz * voxel_size + wz};
#endif
            if constexpr (with_normals) vertex_normal_and_uv(position[v], normal[v], texcoord[v]);
        }
        num_vertices += plan.vertex_count;

        // Whole triangles only: triangle_corner is 0 here and stays 0.
        const int corners = 3 * plan.triangle_count;
        face3* face = faces.at_run(uint32_t(num_triangles), plan.triangle_count);
        for (int c = 0; c < corners; c += 3, ++face) {
            face->a = first + plan.corner_vertices[c];
            face->b = first + plan.corner_vertices[c + 1];
            face->c = first + plan.corner_vertices[c + 2];
        }
        num_triangles += plan.triangle_count;
    }

    mark_voxel_computed(i, j, k);
    return case_index;
}

template int metaball_field::classify_and_emit<true>(int32_t, int32_t, int32_t);
template int metaball_field::classify_and_emit<false>(int32_t, int32_t, int32_t);

void metaball_field::vertex_normal_and_uv(const vector3& position, vector3& normal,
                                          vector3& texcoord) const {
    // The negative gradient of the field (without its bound on the squared
    // distance): it points away from the ball centres, out of the blob.
    float nx = 0.0f, ny = 0.0f, nz = 0.0f;
    const int32_t count = balls_in_use();
    for (int32_t b = 0; b < count; ++b) {
        const metaball& ball = balls[b];
        const float dx = position.x - ball.center.x;
        const float dy = position.y - ball.center.y;
        const float dz = position.z - ball.center.z;
        const float q = dx * dx + dy * dy + dz * dz;
        const float q_squared = q * q;
        const float weight = 2.0f * ball.strength;
        nx = nx + weight * dx / q_squared;
        ny = ny + weight * dy / q_squared;
        nz = nz + weight * dz / q_squared;
    }
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    const float inverse = 1.0f / length;
    if (usable_length(length, inverse)) {
        normal = vector3{nx * inverse, ny * inverse, nz * inverse};
    } else {
        // The gradient vanishes (or is not finite) here: no side of the
        // surface is defined by it. Use the direction out of the nearest
        // ball, the normal the vertex would have if that ball were alone.
        normal = fallback_up_normal;
        float nearest = INFINITY;
        for (int32_t b = 0; b < count; ++b) {
            const vector3& c = balls[b].center;
            const float dx = position.x - c.x, dy = position.y - c.y, dz = position.z - c.z;
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (!(d2 < nearest)) continue;
            nearest = d2;
            const float d = std::sqrt(d2);
            const float inv = 1.0f / d;
            normal = usable_length(d, inv) ? vector3{dx * inv, dy * inv, dz * inv} : fallback_up_normal;
        }
    }
    store_texcoord(normal, texcoord);
}

// Normals and texture coordinates of vertices first_vertex .. num_vertices-1,
// bit for bit those of vertex_normal_and_uv(): four vertices at a time share
// one pass over the balls, each lane doing the same float operations in the
// same order as the single-vertex code.
void metaball_field::compute_normals_from(int32_t first_vertex) {
    int32_t v = first_vertex;
#if QEL_METABALLS_SSE2
    const int32_t count = balls_in_use();
    const vector3* position = vertices.data;
    for (; v + 4 <= num_vertices; v += 4) {
        const vector3* p = position + v;
        const __m128 px = _mm_setr_ps(p[0].x, p[1].x, p[2].x, p[3].x);
        const __m128 py = _mm_setr_ps(p[0].y, p[1].y, p[2].y, p[3].y);
        const __m128 pz = _mm_setr_ps(p[0].z, p[1].z, p[2].z, p[3].z);
        __m128 nx = _mm_setzero_ps(), ny = _mm_setzero_ps(), nz = _mm_setzero_ps();
        for (int32_t b = 0; b < count; ++b) {
            const metaball& ball = balls[b];
            const __m128 dx = _mm_sub_ps(px, _mm_set1_ps(ball.center.x));
            const __m128 dy = _mm_sub_ps(py, _mm_set1_ps(ball.center.y));
            const __m128 dz = _mm_sub_ps(pz, _mm_set1_ps(ball.center.z));
            const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
            const __m128 q_squared = _mm_mul_ps(q, q);
            const __m128 weight = _mm_set1_ps(2.0f * ball.strength);
            nx = _mm_add_ps(nx, _mm_div_ps(_mm_mul_ps(weight, dx), q_squared));
            ny = _mm_add_ps(ny, _mm_div_ps(_mm_mul_ps(weight, dy), q_squared));
            nz = _mm_add_ps(nz, _mm_div_ps(_mm_mul_ps(weight, dz), q_squared));
        }
        const __m128 length =
            _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz)));
        const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), length);
        alignas(16) float lx[4], ly[4], lz[4], len[4], inv[4];
        _mm_store_ps(lx, _mm_mul_ps(nx, inverse));
        _mm_store_ps(ly, _mm_mul_ps(ny, inverse));
        _mm_store_ps(lz, _mm_mul_ps(nz, inverse));
        _mm_store_ps(len, length);
        _mm_store_ps(inv, inverse);
        for (int lane = 0; lane < 4; ++lane) {
            vector3& normal = normals.data[v + lane];
            vector3& texcoord = texcoords.data[v + lane];
            if (usable_length(len[lane], inv[lane])) {
                normal = vector3{lx[lane], ly[lane], lz[lane]};
                store_texcoord(normal, texcoord);
            } else {
                vertex_normal_and_uv(p[lane], normal, texcoord);
            }
        }
    }
#endif
    for (; v < num_vertices; ++v) vertex_normal_and_uv(vertices.data[v], normals.data[v], texcoords.data[v]);
}

}  // namespace metaballs
