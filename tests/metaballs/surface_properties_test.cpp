// Properties of the tracked surface over many animated frames, and the
// full-grid sweep as its oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "full_grid_sweep.h"
#include "marching_cubes_tables.h"
#include "mesh_checks.h"
#include "metaball_field.h"
#include "scripted_rand.h"

namespace {

using metaballs::metaball_field;
using namespace mesh_checks;

#if defined(__SANITIZE_ADDRESS__)
constexpr int animated_frames = 300;  // the same checks, fewer frames under the sanitizers
constexpr int oracle_frames = 120;
#else
constexpr int animated_frames = 2000;
constexpr int oracle_frames = 600;
#endif
constexpr float frame_step = 1.0f / 60.0f;

struct AnimatedField : ::testing::Test {
    scripted_rand::scope draws;
    metaball_field* field = nullptr;

    AnimatedField() {
        scripted_rand::script(scripted_rand::reproducible_draws(12345, 4099));
        field = new metaball_field;
        field->set_grid_size(40);
    }
    ~AnimatedField() override { delete field; }

    void next_frame() {
        field->update_balls(frame_step);
        field->polygonize();
    }
};

// Everything a consumer relies on, and that every surface piece is closed,
// consistently wound (each edge used once in each direction) and faces out
// (encloses a positive volume).
std::string frame_fault(const metaball_field& f) {
    if (f.vertices.count != uint32_t(f.num_vertices) || f.normals.count != f.vertices.count ||
        f.texcoords.count != f.vertices.count || f.faces.count != uint32_t(f.num_triangles))
        return "array counts disagree";
    const vector3* v = f.vertices.data;
    for (uint32_t i = 0; i < f.vertices.count; ++i) {
        const vector3& p = v[i];
        const vector3& n = f.normals.data[i];
        for (float x : {p.x, p.y, p.z, n.x, n.y, n.z})
            if (!std::isfinite(x)) return "vertex " + std::to_string(i) + " not finite";
        if (std::fabs(length(n) - 1.0) > 1e-5) return "normal " + std::to_string(i) + " not unit";
    }
    for (uint32_t i = 0; i < f.faces.count; ++i) {
        const face3& t = f.faces.data[i];
        if (t.a >= f.vertices.count || t.b >= f.vertices.count || t.c >= f.vertices.count)
            return "face " + std::to_string(i) + " index out of range";
    }
    const std::vector<uint32_t> id = weld(v, f.vertices.count);
    const std::vector<welded_triangle> welded = welded_triangles(f.faces.data, f.faces.count, id);
    const std::string open = closedness_fault(welded);
    if (!open.empty()) return open;

    union_find pieces(f.vertices.count);
    for (const welded_triangle& t : welded) {
        pieces.join(t.a, t.b);
        pieces.join(t.b, t.c);
    }
    std::vector<double> six_volume(f.vertices.count, 0.0);  // of the piece each root vertex stands for
    std::vector<bool> is_piece(f.vertices.count, false);
    for (uint32_t i = 0; i < f.faces.count; ++i) {
        const face3& t = f.faces.data[i];
        const uint32_t piece = pieces.find(id[t.a]);
        six_volume[piece] += dot(v[t.a], cross(v[t.b], v[t.c]));
        is_piece[piece] = true;
    }
    for (uint32_t piece = 0; piece < f.vertices.count; ++piece)
        if (is_piece[piece] && !(six_volume[piece] > 0.0)) return "a surface piece faces inward";
    return {};
}

// Triangles whose winding disagrees with the mean of their vertices' normals.
// Marching cubes can produce a few where the field is nearly flat across a
// voxel or a neck is thinner than a voxel: there the triangle follows the
// corner samples, the normals the exact field.
struct normal_agreement {
    uint64_t triangles = 0, disagreeing = 0;
    void count(const metaball_field& f) {
        for (uint32_t i = 0; i < f.faces.count; ++i) {
            const face3& t = f.faces.data[i];
            const vector3 normal = face_normal(f.vertices.data, t);
            if (length(normal) < 1e-12) continue;  // a sliver has no reliable direction
            const vector3& na = f.normals.data[t.a];
            const vector3& nb = f.normals.data[t.b];
            const vector3& nc = f.normals.data[t.c];
            ++triangles;
            disagreeing += dot(normal, vector3{na.x + nb.x + nc.x, na.y + nb.y + nc.y, na.z + nb.z + nc.z}) <= 0.0;
        }
    }
};

TEST_F(AnimatedField, EveryFrameIsClosedOutwardAndWellFormed) {
    uint32_t most_vertices = 0;
    normal_agreement agreement;
    for (int frame = 0; frame < animated_frames; ++frame) {
        next_frame();
        ASSERT_EQ(frame_fault(*field), "") << "frame " << frame;
        agreement.count(*field);
        most_vertices = std::max(most_vertices, field->vertices.count);
    }
    EXPECT_GT(most_vertices, 1000u);
    EXPECT_LT(double(agreement.disagreeing), 1e-4 * double(agreement.triangles))
        << agreement.disagreeing << " of " << agreement.triangles << " triangles";
}

using triangle_key = std::array<float, 9>;

triangle_key key_of(const vector3* v, const face3& f) {
    return {v[f.a].x, v[f.a].y, v[f.a].z, v[f.b].x, v[f.b].y, v[f.b].z, v[f.c].x, v[f.c].y, v[f.c].z};
}

// The sweep's triangles of the surface pieces the tracker must find: those
// reached from the first voxel at or below each ball's voxel that is not all
// inside, through the faces the surface crosses.
std::vector<triangle_key> sweep_triangles_around_balls(const metaball_field& f,
                                                       const reference::full_grid_sweep& sweep) {
    const int n = f.grid_size;
    std::vector<bool> reached(size_t(n) * n * n, false);
    std::vector<metaballs::voxel_index> pending;
    auto clamp = [&](int g) { return std::min(std::max(g, 0), n - 1); };
    for (int b = 0; b < f.num_balls; ++b) {
        const vector3& c = f.balls[b].center;
        const int i = clamp(f.world_to_grid(c.x)), j = clamp(f.world_to_grid(c.y));
        int k = clamp(f.world_to_grid(c.z));
        while (k > 0 && sweep.cases[size_t(i + n * (j + n * k))] == 255) --k;
        pending.push_back({i, j, k});
    }
    while (!pending.empty()) {
        const metaballs::voxel_index v = pending.back();
        pending.pop_back();
        const size_t number = size_t(v.i + n * (v.j + n * v.k));
        if (reached[number]) continue;
        reached[number] = true;
        const uint8_t crossed = metaballs::neighbour_table[sweep.cases[number]];
        const int step[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (int face = 0; face < 6; ++face)
            if (crossed >> face & 1) pending.push_back({v.i + step[face][0], v.j + step[face][1], v.k + step[face][2]});
    }
    std::vector<triangle_key> keys;
    for (size_t t = 0; t < sweep.faces.size(); ++t)
        if (reached[size_t(sweep.face_voxel[t])]) keys.push_back(key_of(sweep.vertices.data(), sweep.faces[t]));
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST_F(AnimatedField, TrackedSurfaceIsTheSweepRestrictedToTheBallsComponents) {
    // Start spread out, so that blobs part and merge from the first frames on.
    for (int b = 0; b < field->num_balls; ++b) {
        const vector3& t = field->balls[b].target;
        field->balls[b].center = vector3{1.6f * t.x, 1.6f * t.y, 1.6f * t.z};
    }
    reference::full_grid_sweep sweep;
    int frames_with_several_pieces = 0;
    for (int frame = 0; frame < oracle_frames; ++frame) {
        next_frame();
        if (frame % 10 != 0) continue;
        sweep.run(*field, false);
        std::vector<triangle_key> tracked;
        for (uint32_t t = 0; t < field->faces.count; ++t)
            tracked.push_back(key_of(field->vertices.data, field->faces.data[t]));
        std::sort(tracked.begin(), tracked.end());
        const std::vector<triangle_key> expected = sweep_triangles_around_balls(*field, sweep);
        ASSERT_EQ(tracked.size(), expected.size()) << "frame " << frame;
        ASSERT_TRUE(tracked == expected) << "frame " << frame;
        const auto welded = welded_triangles(field->faces.data, field->faces.count,
                                             weld(field->vertices.data, field->vertices.count));
        frames_with_several_pieces += component_count(welded, field->vertices.count) > 1;
    }
    EXPECT_GT(frames_with_several_pieces, 0) << "the animation never separated the blobs";
}

TEST_F(AnimatedField, TwelveWellSeparatedBallsGiveTwelveClosedPieces) {
    int b = 0;
    for (float x : {-0.6f, 0.0f, 0.6f})
        for (float y : {-0.45f, 0.45f})
            for (float z : {-0.45f, 0.45f}) {
                field->balls[b].center = vector3{x + 0.01f * b, y, z - 0.007f * b};
                ++b;
            }
    field->polygonize();
    ASSERT_EQ(frame_fault(*field), "");
    const auto welded =
        welded_triangles(field->faces.data, field->faces.count, weld(field->vertices.data, field->vertices.count));
    EXPECT_EQ(component_count(welded, field->vertices.count), 12);
}

}  // namespace
