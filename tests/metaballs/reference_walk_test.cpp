// An order-sensitive oracle for the polygoniser.
//
// reference_walk below is the surface walk written out plainly, one step
// after the other: a per-voxel edge cache of twelve 16-bit entries (0xFFFF
// meaning no vertex yet), an explicit stack as the open list, neighbours
// pushed in neighbour-bit order 0 to 5, the downward search from each ball,
// vertex interpolation with every intermediate rounded to float, and each
// vertex's normal computed on its own as soon as the vertex is emitted. Each
// frame it starts from scratch like polygonize() does.
//
// The library takes shortcuts (per-case emission plans, batched normals), so
// the tests here hold it to the plain walk bit for bit and in order: the same
// counts, the same vertex numbering and positions, the same normals and
// texture coordinates, the same faces in the same order. The comparisons by
// triangle sets elsewhere cannot see a change of order.
//
// Taken from the library: the stored triangle_table (tables_test checks it
// against the published table) and metaball_field::field_energy for the
// field sum at interior grid points (field_test checks it; the width of its
// extended-precision accumulator is the library's choice, and a sum rounded
// differently could flip a corner's side of the level). Everything else -
// corner and edge numbering, neighbour bits, the grid sample cache with its
// boundary rule, the walk, interpolation and normals - is written here, and
// none of the library's walk, plans or normal code is used.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "dyn_array.h"
#include "marching_cubes_tables.h"
#include "mesh.h"
#include "metaball_field.h"
#include "scripted_rand.h"

namespace {

using metaballs::metaball;
using metaballs::metaball_field;

constexpr int corners_per_voxel = 8;
constexpr int edges_per_voxel = 12;
constexpr int faces_per_voxel = 6;
constexpr int case_count = 256;
constexpr int all_inside_case = 255;
constexpr int8_t row_end = -1;
constexpr uint16_t no_vertex = 0xFFFF;
constexpr uint32_t array_increment = 50;

// Corner c of voxel (i, j, k) is grid point (i, j, k) + corner_offset[c].
constexpr float corner_offset[corners_per_voxel][3] = {
    {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1},
};

// Each edge from its end of lower coordinate to its end of higher coordinate.
constexpr int edge_corner[edges_per_voxel][2] = {
    {0, 1}, {1, 2}, {3, 2}, {0, 3}, {4, 5}, {5, 6}, {7, 6}, {4, 7}, {0, 4}, {1, 5}, {3, 7}, {2, 6},
};

// Neighbour bit b: the corners of face b as a case mask, and the step to the
// voxel beyond that face.
constexpr uint8_t face_mask[faces_per_voxel] = {0x66, 0x99, 0xF0, 0x0F, 0xCC, 0x33};
constexpr int face_step[faces_per_voxel][3] = {
    {+1, 0, 0}, {-1, 0, 0}, {0, +1, 0}, {0, -1, 0}, {0, 0, +1}, {0, 0, -1},
};

struct voxel {
    int32_t i, j, k;
};

class reference_walk {
public:
    int32_t num_vertices = 0;
    int32_t num_triangles = 0;
    int32_t triangle_corner = 0;
    dyn_array<vector3> vertices{array_increment};
    dyn_array<vector3> normals{array_increment};
    dyn_array<vector3> texcoords{array_increment};
    dyn_array<face3> faces{array_increment};
    bool vertex_numbers_ran_out = false;  // a frame beyond the 16-bit edge cache

    reference_walk() { build_neighbour_bits(); }

    // Polygonises the balls of `field` as they are now. The output arrays
    // keep their storage from one call to the next, as the library's do.
    void polygonize(const metaball_field& field) {
        take_frame_state(field);
        reset_frame();
        for (int32_t b = 0; b < num_balls; ++b) trace_from_ball(balls[b]);
    }

private:
    uint8_t neighbour_bits[case_count] = {};

    const metaball_field* source = nullptr;  // for field_energy only
    float level = 0.0f;
    int32_t num_balls = 0;
    metaball balls[metaballs::max_balls] = {};
    int32_t n = 0;
    float voxel_size = 0.0f;

    std::vector<float> energy;
    std::vector<uint8_t> point_done;
    std::vector<uint8_t> voxel_done;
    std::vector<uint8_t> voxel_queued;
    std::vector<voxel> open_stack;

    void build_neighbour_bits() {
        for (int c = 0; c < case_count; ++c)
            for (int b = 0; b < faces_per_voxel; ++b) {
                const int inside = c & face_mask[b];
                if (inside != 0 && inside != face_mask[b]) neighbour_bits[c] |= uint8_t(1u << b);
            }
    }

    // The balls (and the grid they live in) are copied from the library's
    // field before every frame, so both walks see the same state.
    void take_frame_state(const metaball_field& field) {
        source = &field;
        level = field.level;
        num_balls = field.num_balls;
        std::memcpy(balls, field.balls, sizeof balls);
        n = field.grid_size;
        voxel_size = field.voxel_size;
    }

    void reset_frame() {
        num_vertices = 0;
        num_triangles = 0;
        triangle_corner = 0;
        vertices.count = 0;
        normals.count = 0;
        texcoords.count = 0;
        faces.count = 0;
        const size_t points = size_t(n + 1) * size_t(n + 1) * size_t(n + 1);
        const size_t voxels = size_t(n) * size_t(n) * size_t(n);
        energy.assign(points, 0.0f);
        point_done.assign(points, 0);
        voxel_done.assign(voxels, 0);
        voxel_queued.assign(voxels, 0);
        open_stack.clear();
    }

    // ---- grid ----

    float grid_to_world(int32_t i) const { return float(i) * voxel_size - 1.0f; }
    int32_t world_to_grid(float p) const { return int32_t((p + 1.0f) / voxel_size + 0.5f); }
    size_t point_number(int32_t i, int32_t j, int32_t k) const {
        return size_t(i + (n + 1) * (j + (n + 1) * k));
    }
    size_t voxel_number(int32_t i, int32_t j, int32_t k) const { return size_t(i + n * (j + n * k)); }

    float grid_point_energy(int32_t i, int32_t j, int32_t k) {
        const size_t p = point_number(i, j, k);
        if (point_done[p]) return energy[p];
        const bool on_outer_face = i == 0 || j == 0 || k == 0 || i == n || j == n || k == n;
        energy[p] = on_outer_face ? 0.0f : source->field_energy(grid_to_world(i), grid_to_world(j), grid_to_world(k));
        point_done[p] = 1;
        return energy[p];
    }

    // ---- the walk ----

    void trace_from_ball(const metaball& ball) {
        const int32_t i = world_to_grid(ball.center.x);
        const int32_t j = world_to_grid(ball.center.y);
        int32_t k = world_to_grid(ball.center.z);

        // Downward search for the surface.
        int case_index;
        for (;;) {
            if (voxel_done[voxel_number(i, j, k)]) return;  // this surface is traced already
            case_index = compute_voxel(i, j, k);
            if (case_index != all_inside_case) break;
            k = k - 1;
        }

        add_neighbours(case_index, i, j, k);
        while (!open_stack.empty()) {
            const voxel v = open_stack.back();
            open_stack.pop_back();
            add_neighbours(compute_voxel(v.i, v.j, v.k), v.i, v.j, v.k);
        }
    }

    void add_neighbours(int case_index, int32_t i, int32_t j, int32_t k) {
        for (int b = 0; b < faces_per_voxel; ++b)
            if (neighbour_bits[case_index] & (1u << b))
                push_open_voxel(i + face_step[b][0], j + face_step[b][1], k + face_step[b][2]);
    }

    void push_open_voxel(int32_t i, int32_t j, int32_t k) {
        const size_t v = voxel_number(i, j, k);
        if (voxel_done[v] || voxel_queued[v]) return;
        open_stack.push_back(voxel{i, j, k});
        voxel_queued[v] = 1;
    }

    // ---- one voxel ----

    int compute_voxel(int32_t i, int32_t j, int32_t k) {
        float s[corners_per_voxel];
        for (int c = 0; c < corners_per_voxel; ++c)
            s[c] = grid_point_energy(i + int32_t(corner_offset[c][0]), j + int32_t(corner_offset[c][1]),
                                     k + int32_t(corner_offset[c][2]));

        int case_index = 0;
        for (int c = 0; c < corners_per_voxel; ++c)
            if (s[c] > level) case_index |= 1 << c;

        const float wx = grid_to_world(i);
        const float wy = grid_to_world(j);
        const float wz = grid_to_world(k);

        uint16_t edge_cache[edges_per_voxel];
        for (uint16_t& entry : edge_cache) entry = no_vertex;

        for (const int8_t* e = metaballs::triangle_table[case_index]; *e != row_end; ++e) {
            if (edge_cache[*e] == no_vertex) {
                if (num_vertices >= no_vertex) vertex_numbers_ran_out = true;
                edge_cache[*e] = uint16_t(num_vertices);
                emit_vertex(*e, s, wx, wy, wz);
            }
            write_face_corner(uint32_t(edge_cache[*e]));
        }

        voxel_done[voxel_number(i, j, k)] = 1;
        return case_index;
    }

    void emit_vertex(int edge, const float s[], float wx, float wy, float wz) {
        const int c0 = edge_corner[edge][0];
        const int c1 = edge_corner[edge][1];
        const float t = (level - s[c0]) / (s[c1] - s[c0]);
        const float px = (1.0f - t) * corner_offset[c0][0] + t * corner_offset[c1][0];
        const float py = (1.0f - t) * corner_offset[c0][1] + t * corner_offset[c1][1];
        const float pz = (1.0f - t) * corner_offset[c0][2] + t * corner_offset[c1][2];
        const vector3 position{px * voxel_size + wx, py * voxel_size + wy, pz * voxel_size + wz};

        const uint32_t v = uint32_t(num_vertices);
        vertices.at(v) = position;
        vertex_normal_and_uv(position, normals.at(v), texcoords.at(v));
        num_vertices = num_vertices + 1;
    }

    void write_face_corner(uint32_t vertex) {
        face3& face = faces.at(uint32_t(num_triangles));
        if (triangle_corner == 0) face.a = vertex;
        if (triangle_corner == 1) face.b = vertex;
        if (triangle_corner == 2) face.c = vertex;
        triangle_corner = triangle_corner + 1;
        if (triangle_corner == 3) {
            triangle_corner = 0;
            num_triangles = num_triangles + 1;
        }
    }

    // The negative gradient of the field, normalised; the texture coordinate
    // from it. The third texture-coordinate float stays as the array made it.
    void vertex_normal_and_uv(const vector3& position, vector3& normal, vector3& texcoord) const {
        float nx = 0.0f, ny = 0.0f, nz = 0.0f;
        for (int32_t b = 0; b < num_balls; ++b) {
            const float dx = position.x - balls[b].center.x;
            const float dy = position.y - balls[b].center.y;
            const float dz = position.z - balls[b].center.z;
            const float q = dx * dx + dy * dy + dz * dz;
            const float q_squared = q * q;
            const float weight = 2.0f * balls[b].strength;
            nx = nx + weight * dx / q_squared;
            ny = ny + weight * dy / q_squared;
            nz = nz + weight * dz / q_squared;
        }
        const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        const float inverse = 1.0f / length;
        normal = vector3{nx * inverse, ny * inverse, nz * inverse};
        texcoord.x = 0.5f * normal.x + 0.5f;
        texcoord.y = -0.5f * normal.y + 0.5f;
    }
};

// ---- comparison ----

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(const vector3& a, const vector3& b) {
    return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z);
}
bool same(const face3& a, const face3& b) { return a.a == b.a && a.b == b.b && a.c == b.c; }
bool finite(const vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::string text(const vector3& v) {
    std::ostringstream out;
    out.precision(9);
    out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return out.str();
}
std::string text(const face3& f) {
    return "(" + std::to_string(f.a) + ", " + std::to_string(f.b) + ", " + std::to_string(f.c) + ")";
}

// Where the field's gradient vanishes the normal has no defined direction and
// the library chooses one; the reference's is then not finite. Such a vertex
// is held only to a unit normal and the texture coordinate derived from it.
std::string undefined_normal_fault(uint32_t v, const vector3& normal, const vector3& texcoord) {
    const double length = std::sqrt(double(normal.x) * normal.x + double(normal.y) * normal.y +
                                    double(normal.z) * normal.z);
    if (!finite(normal) || std::fabs(length - 1.0) > 1e-5)
        return "vertex " + std::to_string(v) + ": normal without a direction is not unit: " + text(normal);
    if (!same_bits(texcoord, vector3{0.5f * normal.x + 0.5f, -0.5f * normal.y + 0.5f, 0.0f}))
        return "vertex " + std::to_string(v) + ": texture coordinate " + text(texcoord) + " not from its normal";
    return {};
}

// The first difference between the library's frame and the reference's, or
// "" when they agree bit for bit.
std::string first_difference(const metaball_field& f, const reference_walk& r) {
    if (r.vertex_numbers_ran_out) return "the reference ran out of 16-bit vertex numbers";
    if (f.num_vertices != r.num_vertices)
        return "num_vertices " + std::to_string(f.num_vertices) + ", reference " + std::to_string(r.num_vertices);
    if (f.num_triangles != r.num_triangles)
        return "num_triangles " + std::to_string(f.num_triangles) + ", reference " +
               std::to_string(r.num_triangles);
    if (f.triangle_corner != r.triangle_corner) return "triangle_corner " + std::to_string(f.triangle_corner);
    if (f.open_count != 0) return "open list not empty";
    if (f.vertices.count != r.vertices.count || f.normals.count != r.normals.count ||
        f.texcoords.count != r.texcoords.count || f.faces.count != r.faces.count)
        return "array counts " + std::to_string(f.vertices.count) + "/" + std::to_string(f.normals.count) + "/" +
               std::to_string(f.texcoords.count) + "/" + std::to_string(f.faces.count) + ", reference " +
               std::to_string(r.vertices.count) + "/" + std::to_string(r.normals.count) + "/" +
               std::to_string(r.texcoords.count) + "/" + std::to_string(r.faces.count);

    for (uint32_t t = 0; t < r.faces.count; ++t)
        if (!same(f.faces.data[t], r.faces.data[t]))
            return "face " + std::to_string(t) + " " + text(f.faces.data[t]) + ", reference " +
                   text(r.faces.data[t]);
    for (uint32_t v = 0; v < r.vertices.count; ++v) {
        if (!same_bits(f.vertices.data[v], r.vertices.data[v]))
            return "vertex " + std::to_string(v) + " " + text(f.vertices.data[v]) + ", reference " +
                   text(r.vertices.data[v]);
        if (!finite(r.normals.data[v])) {
            const std::string fault = undefined_normal_fault(v, f.normals.data[v], f.texcoords.data[v]);
            if (!fault.empty()) return fault;
            continue;
        }
        if (!same_bits(f.normals.data[v], r.normals.data[v]))
            return "normal " + std::to_string(v) + " " + text(f.normals.data[v]) + ", reference " +
                   text(r.normals.data[v]);
        if (!same_bits(f.texcoords.data[v], r.texcoords.data[v]))
            return "texture coordinate " + std::to_string(v) + " " + text(f.texcoords.data[v]) + ", reference " +
                   text(r.texcoords.data[v]);
    }
    return {};
}

// ---- the tests ----

#if defined(__SANITIZE_ADDRESS__)
constexpr int animated_frames = 60;  // the same comparison, fewer frames under the sanitizers
#else
constexpr int animated_frames = 400;
#endif
constexpr float frame_step = 1.0f / 60.0f;
constexpr int32_t grid_voxels = 40;

struct ReferenceWalkTest : ::testing::Test {
    scripted_rand::scope draws;
    metaball_field* field = nullptr;
    reference_walk* reference = nullptr;

    ReferenceWalkTest() {
        scripted_rand::script(scripted_rand::reproducible_draws(2024, 4099));
        field = new metaball_field;
        field->set_grid_size(grid_voxels);
        reference = new reference_walk;
    }
    ~ReferenceWalkTest() override {
        delete reference;
        delete field;
    }

    // Still balls of strength 1 at these centres.
    void place(const std::vector<vector3>& centres) {
        field->num_balls = int32_t(centres.size());
        for (size_t b = 0; b < centres.size(); ++b) {
            field->balls[b] = metaball{};
            field->balls[b].center = centres[b];
            field->balls[b].strength = 1.0f;
        }
    }

    // Polygonises the current balls both ways and compares.
    std::string polygonize_both() {
        field->polygonize();
        reference->polygonize(*field);
        return first_difference(*field, *reference);
    }
};

TEST_F(ReferenceWalkTest, AnimatedFramesMatchThePlainWalkInOrder) {
    int32_t most_triangles = 0;
    for (int frame = 0; frame < animated_frames; ++frame) {
        field->update_balls(frame_step);
        ASSERT_EQ(polygonize_both(), "") << "frame " << frame;
        if (field->num_triangles > most_triangles) most_triangles = field->num_triangles;
    }
    EXPECT_GT(most_triangles, 500);  // the frames had surfaces to compare
}

TEST_F(ReferenceWalkTest, LoneBallMatchesThePlainWalkInOrder) {
    place({{0.013f, -0.021f, 0.007f}});
    ASSERT_EQ(polygonize_both(), "");
    EXPECT_GT(field->num_triangles, 50);
}

TEST_F(ReferenceWalkTest, TwoBallsInOneBlobMatchThePlainWalkInOrder) {
    place({{-0.04f, 0.01f, 0.02f}, {0.05f, -0.01f, 0.0f}});
    ASSERT_EQ(polygonize_both(), "");
    EXPECT_GT(field->num_triangles, 50);
}

TEST_F(ReferenceWalkTest, TwoBlobsFarApartMatchThePlainWalkInOrder) {
    place({{-0.5f, -0.4f, 0.3f}, {0.55f, 0.45f, -0.35f}});
    ASSERT_EQ(polygonize_both(), "");
    EXPECT_GT(field->num_triangles, 100);
}

TEST_F(ReferenceWalkTest, BlobAgainstAFaceOfTheCubeMatchesThePlainWalkInOrder) {
    place({{0.95f, 0.2f, -0.1f}, {0.9f, 0.25f, -0.1f}});
    ASSERT_EQ(polygonize_both(), "");
    EXPECT_GT(field->num_triangles, 50);
}

// The reference's storage persists from frame to frame like the library's:
// a small frame after a large one must not show leftovers of the large one.
TEST_F(ReferenceWalkTest, SmallFrameAfterLargeFrameMatchesThePlainWalkInOrder) {
    place({{-0.5f, -0.4f, 0.3f}, {0.55f, 0.45f, -0.35f}, {0.0f, 0.0f, 0.0f}, {0.3f, -0.6f, 0.1f}});
    ASSERT_EQ(polygonize_both(), "");
    place({{0.013f, -0.021f, 0.007f}});
    ASSERT_EQ(polygonize_both(), "");
}

}  // namespace
