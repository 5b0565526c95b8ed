// metaball_field: the whole state of the metaballs mesher.
//
// Twelve balls move inside the cube [-1, 1]^3. Their summed field
//     E(p) = sum of strength / max(|p - center|^2, 0.0001)
// has the iso-surface E = level (100: a lone ball is a sphere of radius 0.1).
// A cubic grid of n voxels per axis over the cube samples E at its grid
// points; the polygoniser (polygonizer.cpp) tracks the surface through the
// grid and emits an indexed triangle mesh with analytic normals into the four
// output arrays, which the module hands to its mesh every frame.
//
// Grid point (i, j, k), each index 0 to n, lies at (i, j, k) * voxel_size - 1
// and is element i + (n+1) * (j + (n+1) * k) of `energy` and `point_status`;
// voxel (i, j, k), each index 0 to n - 1, has that point as its lowest corner
// and is element i + n * (j + n * k) of `voxel_status`.
//
// Per-frame caches: `point_status` says which `energy` entries belong to the
// current frame, `voxel_status` which voxels are done or waiting on the open
// list. Both are zeroed at the start of each polygonize(); `energy` itself is
// never cleared.
//
// Every grid point on the outer faces of the grid reads 0, below the level,
// so the surface always closes inside the grid and the walk never names a
// voxel outside it: the grid accessors make no range test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dyn_array.h"
#include "mesh.h"

namespace metaballs {

struct metaball {
    vector3 center;       // world coordinates
    vector3 velocity;     // world units per unit of host time
    vector3 target;       // the point the ball is steered toward
    float retarget_time;  // host time left until a new target is drawn
    float strength;       // weight in the field sum
};

struct voxel_index {
    int32_t i, j, k;
};

// Values of `voxel_status`.
enum : uint8_t {
    voxel_untouched = 0,
    voxel_computed = 1,
    voxel_queued = 2,
};

constexpr int max_balls = 32;
constexpr int balls_in_motion = 12;
constexpr float default_level = 100.0f;
constexpr float default_strength = 1.0f;
constexpr int initial_open_capacity = 8;
constexpr uint32_t output_array_increment = 50;

class metaball_field {
public:
    float level = default_level;
    int32_t num_balls = balls_in_motion;
    metaball balls[max_balls] = {};

    // The open list of the surface walk: a stack of voxels waiting to be
    // computed.
    int32_t open_count = 0;
    int32_t open_capacity = 0;
    voxel_index* open_voxels = nullptr;

    int32_t grid_size = 0;      // n, voxels per axis
    float voxel_size = 0.0f;    // 2 / n
    float* energy = nullptr;          // (n+1)^3 cached grid-point energies
    uint8_t* point_status = nullptr;  // (n+1)^3: 1 = `energy` entry valid this frame
    uint8_t* voxel_status = nullptr;  // n^3: voxel_untouched / _computed / _queued

    // The frame's output, written by polygonize().
    int32_t num_vertices = 0;
    int32_t num_triangles = 0;
    int32_t triangle_corner = 0;  // corner of a half-written face: always 0, faces are written whole
    dyn_array<vector3> vertices{output_array_increment};
    dyn_array<vector3> normals{output_array_increment};
    dyn_array<vector3> texcoords{output_array_increment};  // (u, v, 0)
    dyn_array<face3> faces{output_array_increment};

    // Level 100, twelve balls at the origin at rest, each with a random
    // target (three draws) and retarget time (one draw). No grid yet.
    metaball_field();
    ~metaball_field() { release_storage(); }
    metaball_field(const metaball_field&) = delete;
    metaball_field& operator=(const metaball_field&) = delete;

    // Frees the open list and the grid buffers (the output arrays are the
    // owner's business: they are shared with a mesh record). Safe to call
    // more than once; the field needs set_grid_size() again afterwards.
    void release_storage();

    // Allocates the grid for n voxels per axis (1 <= n <= max_grid_size),
    // replacing any earlier one; any other n throws std::invalid_argument.
    // `energy` is left uninitialised, the status bytes start at 0.
    static constexpr int32_t max_grid_size = 1000;
    void set_grid_size(int32_t n);

    // Advances every ball by the time step dt: move, retarget, steer, limit
    // the speed to 0.2, keep the centre one voxel inside the cube.
    void update_balls(float dt);

    // The field at a world point, summed over the balls in index order in
    // extended precision and rounded once to float.
    float field_energy(float x, float y, float z) const;

    // The field at grid point (i, j, k), evaluated at most once per frame.
    // Points on the grid's outer faces read 0 without evaluating the field.
    float grid_point_energy(int32_t i, int32_t j, int32_t k) {
        return grid_point_energy_at(point_index(i, j, k), i, j, k);
    }

    float grid_to_world(int32_t i) const { return float(i) * voxel_size - 1.0f; }
    // Index of the nearest grid point, ties going to the larger index. A
    // coordinate with no such 32-bit index (NaN, out of range) gives 0.
    int32_t world_to_grid(float p) const;

    bool is_point_computed(int32_t i, int32_t j, int32_t k) const {
        return point_status[point_index(i, j, k)] == 1;
    }
    void mark_point_computed(int32_t i, int32_t j, int32_t k) { point_status[point_index(i, j, k)] = 1; }
    bool is_voxel_computed(int32_t i, int32_t j, int32_t k) const {
        return voxel_status[voxel_number(i, j, k)] == voxel_computed;
    }
    void mark_voxel_computed(int32_t i, int32_t j, int32_t k) {
        voxel_status[voxel_number(i, j, k)] = voxel_computed;
    }
    bool is_voxel_queued(int32_t i, int32_t j, int32_t k) const {
        return voxel_status[voxel_number(i, j, k)] == voxel_queued;
    }
    void mark_voxel_queued(int32_t i, int32_t j, int32_t k) {
        voxel_status[voxel_number(i, j, k)] = voxel_queued;
    }

    // ---- the polygoniser (polygonizer.cpp) ----

    // Builds the frame's mesh into the output arrays by tracking the surface
    // from each ball's voxel.
    void polygonize();
    // Pushes each neighbour through which the surface of a voxel of case
    // `case_index` continues.
    void add_neighbours(int case_index, int32_t i, int32_t j, int32_t k);
    // Unit normal (out of the blob) and texture coordinate (u, v) of a vertex
    // at `position`, from the balls.
    void vertex_normal_and_uv(const vector3& position, vector3& normal, vector3& texcoord) const;
    // vertex_normal_and_uv() for vertices first_vertex to num_vertices - 1,
    // several at a time, into the normal and texture-coordinate arrays
    // (which must hold num_vertices elements). polygonize() ends with it.
    void compute_normals_from(int32_t first_vertex);

    // Number of balls the loops visit: num_balls kept within the ball array.
    int32_t balls_in_use() const {
        return num_balls < 0 ? 0 : (num_balls > max_balls ? max_balls : num_balls);
    }

    int32_t point_index(int32_t i, int32_t j, int32_t k) const {
        const int32_t m = grid_size + 1;
        return i + m * (j + m * k);
    }
    int32_t voxel_number(int32_t i, int32_t j, int32_t k) const {
        return i + grid_size * (j + grid_size * k);
    }

    // ---- test hooks: the module never calls these ----

    // Classifies voxel (i, j, k), emits its vertices (with normals and
    // texture coordinates) and triangles, marks it computed and returns its
    // case index: one step of polygonize(), for tests of a single voxel. The
    // walk itself emits without normals and computes them all at the end.
    int compute_voxel(int32_t i, int32_t j, int32_t k);

private:
    float grid_point_energy_at(int32_t index, int32_t i, int32_t j, int32_t k) {
        if (point_status[index] == 1) return energy[index];
        float e = 0.0f;
        if (i != 0 && j != 0 && k != 0 && i != grid_size && j != grid_size && k != grid_size)
            e = field_energy(grid_to_world(i), grid_to_world(j), grid_to_world(k));
        energy[index] = e;
        point_status[index] = 1;
        return e;
    }

    template <bool with_normals>
    int classify_and_emit(int32_t i, int32_t j, int32_t k);
    void push_untouched_voxel(int32_t number, int32_t i, int32_t j, int32_t k);
    void grow_open_list();
    void search_and_trace(const metaball& ball);
};

}  // namespace metaballs

namespace metaballs {

// The records keep the field order listed above: a ball is eleven floats, and
// the field's members follow one another in declaration order.
static_assert(sizeof(metaball) == 11 * sizeof(float), "a ball is eleven floats");
static_assert(offsetof(metaball, velocity) == 12 && offsetof(metaball, target) == 24 &&
                  offsetof(metaball, retarget_time) == 36 && offsetof(metaball, strength) == 40,
              "ball layout");
static_assert(sizeof(voxel_index) == 12, "an open-list entry is three 32-bit indices");
static_assert(offsetof(metaball_field, level) == 0 && offsetof(metaball_field, num_balls) == 4 &&
                  offsetof(metaball_field, balls) == 8 &&
                  offsetof(metaball_field, open_count) == 8 + max_balls * sizeof(metaball) &&
                  offsetof(metaball_field, open_capacity) < offsetof(metaball_field, open_voxels) &&
                  offsetof(metaball_field, open_voxels) < offsetof(metaball_field, grid_size) &&
                  offsetof(metaball_field, grid_size) < offsetof(metaball_field, voxel_size) &&
                  offsetof(metaball_field, voxel_size) < offsetof(metaball_field, energy) &&
                  offsetof(metaball_field, energy) < offsetof(metaball_field, point_status) &&
                  offsetof(metaball_field, point_status) < offsetof(metaball_field, voxel_status) &&
                  offsetof(metaball_field, voxel_status) < offsetof(metaball_field, num_vertices) &&
                  offsetof(metaball_field, num_vertices) < offsetof(metaball_field, num_triangles) &&
                  offsetof(metaball_field, num_triangles) < offsetof(metaball_field, triangle_corner) &&
                  offsetof(metaball_field, triangle_corner) < offsetof(metaball_field, vertices) &&
                  offsetof(metaball_field, vertices) < offsetof(metaball_field, normals) &&
                  offsetof(metaball_field, normals) < offsetof(metaball_field, texcoords) &&
                  offsetof(metaball_field, texcoords) < offsetof(metaball_field, faces),
              "field members in their listed order");

}  // namespace metaballs
