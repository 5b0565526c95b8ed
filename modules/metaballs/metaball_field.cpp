/*
 * Moves the balls and sums their field inside a cube that spans -1 to 1 on each axis.
 * set_grid_size allocates the point and voxel buffers and sets voxel_size, from which update_balls
 * takes its walls and world_to_grid its scale. Both update_balls and field_energy cover the first
 * balls_in_use() balls. Targets and retarget times come from qel_rand15, so changing the number or
 * order of draws changes the motion.
 */
#include "metaball_field.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "number.h"
#include "random.h"

namespace metaballs {

namespace {

// Motion constants, in world units and host time.
constexpr float steering_gain = 0.1f;     // acceleration toward the target
// Must stay the square of max_speed (0.2 * 0.2): the test uses this one, the rescaling the other.
constexpr float max_speed_squared = 0.04f;
constexpr float max_speed = 0.2f;
constexpr float target_half_extent = 0.5f;  // targets lie in [-0.5, 0.5]^3
constexpr float random_divisor = 32767.0f;  // r / 32767 lies in [0, 1]

// The nearest float to 0.0001: the least squared distance the field uses, so
// a ball contributes at most about 10,000 * strength.
constexpr float min_squared_distance = 0.0001f;

float random_unit() { return float(qel_rand15()) / random_divisor; }

// A coordinate in [-0.5, 0.5].
float random_target_coordinate() {
    return (2.0f * float(qel_rand15()) / random_divisor - 1.0f) * target_half_extent;
}

// Clamps one axis and stops motion along it, leaving the other two axes free, so a ball at a wall
// can slide along it.
void contain(float& coordinate, float& speed, float lo, float hi) {
    if (coordinate < lo) {
        coordinate = lo;
        speed = 0.0f;
    }
    if (coordinate > hi) {
        coordinate = hi;
        speed = 0.0f;
    }
}

}  // namespace

metaball_field::metaball_field() {
    open_voxels = new voxel_index[initial_open_capacity];
    open_capacity = initial_open_capacity;
    for (int b = 0; b < balls_in_motion; ++b) {
        metaball& ball = balls[b];
        ball.target.x = random_target_coordinate();
        ball.target.y = random_target_coordinate();
        ball.target.z = random_target_coordinate();
        ball.retarget_time = random_unit();
        ball.strength = default_strength;
    }
}

// Pointers are nulled and the open list's counts zeroed, so a second call deletes only nulls.
// grid_size and voxel_size keep their values.
void metaball_field::release_storage() {
    delete[] open_voxels;
    delete[] energy;
    delete[] point_status;
    delete[] voxel_status;
    open_voxels = nullptr;
    open_capacity = 0;
    open_count = 0;
    energy = nullptr;
    point_status = nullptr;
    voxel_status = nullptr;
}

// n voxels per axis need n + 1 points per axis: n = 4 gives 64 voxels, 125 points and a voxel_size
// of 0.5. The open list is not touched.
void metaball_field::set_grid_size(int32_t n) {
    if (n < 1 || n > max_grid_size) throw std::invalid_argument("metaball grid size out of range");
    const size_t points = size_t(n + 1) * size_t(n + 1) * size_t(n + 1);
    const size_t voxels = size_t(n) * size_t(n) * size_t(n);
    // Allocate everything first, so that a failure leaves the old grid intact.
    float* new_energy = new float[points];
    uint8_t* new_point_status = nullptr;
    uint8_t* new_voxel_status = nullptr;
    try {
        new_point_status = new uint8_t[points];
        new_voxel_status = new uint8_t[voxels];
    } catch (...) {
        // If the first allocation in the try failed, new_point_status is still null and deleting
        // it does nothing. The voxel buffer comes last, so it never needs freeing here.
        delete[] new_energy;
        delete[] new_point_status;
        throw;
    }
    delete[] energy;
    delete[] point_status;
    delete[] voxel_status;
    energy = new_energy;
    point_status = new_point_status;
    voxel_status = new_voxel_status;
    // Nothing in the new buffers belongs to a frame yet.
    std::memset(point_status, 0, points);
    std::memset(voxel_status, 0, voxels);
    voxel_size = 2.0f / float(n);
    grid_size = n;
}

void metaball_field::update_balls(float dt) {
    // The walls lie one voxel inside the cube: a voxel_size of 0.5 gives -0.5 and 0.5.
    const float lo = voxel_size - 1.0f;
    const float hi = 1.0f - voxel_size;
    const int32_t count = balls_in_use();
    for (int32_t b = 0; b < count; ++b) {
        metaball& ball = balls[b];

        // Move with the velocity of the previous frame.
        ball.center.x = ball.center.x + dt * ball.velocity.x;
        ball.center.y = ball.center.y + dt * ball.velocity.y;
        ball.center.z = ball.center.z + dt * ball.velocity.z;

        ball.retarget_time = ball.retarget_time - dt;
        // A long dt still causes only one redraw, and the new target already steers this frame.
        if (ball.retarget_time < 0.0f) {
            ball.retarget_time = random_unit();
            ball.target.x = random_target_coordinate();
            ball.target.y = random_target_coordinate();
            ball.target.z = random_target_coordinate();
        }

        // Steer toward the target. A ball sitting exactly on its target has
        // no direction to steer in (d / |d| would be 0 / 0): it keeps its
        // velocity this frame.
        const float dx = ball.target.x - ball.center.x;
        const float dy = ball.target.y - ball.center.y;
        const float dz = ball.target.z - ball.center.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (distance > 0.0f) {
            ball.velocity.x = ball.velocity.x + steering_gain * (dx / distance) * dt;
            ball.velocity.y = ball.velocity.y + steering_gain * (dy / distance) * dt;
            ball.velocity.z = ball.velocity.z + steering_gain * (dz / distance) * dt;
        }

        const vector3& v = ball.velocity;
        const float speed_squared = v.x * v.x + v.y * v.y + v.z * v.z;
        // Scales all three components alike, so the direction is kept: (0.3, 0, 0.4) has speed 0.5
        // and becomes (0.12, 0, 0.16).
        if (speed_squared > max_speed_squared) {
            const float speed = std::sqrt(speed_squared);
            ball.velocity.x = ball.velocity.x * max_speed / speed;
            ball.velocity.y = ball.velocity.y * max_speed / speed;
            ball.velocity.z = ball.velocity.z * max_speed / speed;
        }

        // Runs after steering, so speed just gained into a wall is dropped too.
        contain(ball.center.x, ball.velocity.x, lo, hi);
        contain(ball.center.y, ball.velocity.y, lo, hi);
        contain(ball.center.z, ball.velocity.z, lo, hi);
    }
}

// Each ball adds strength / squared distance: strength 1 at distance 0.5 adds 4. The sum is
// rounded to float once, at the end.
float metaball_field::field_energy(float x, float y, float z) const {
    const long double bound = min_squared_distance;
    long double sum = 0.0L;
    const int32_t count = balls_in_use();
    for (int32_t b = 0; b < count; ++b) {
        const metaball& ball = balls[b];
        const long double dx = (long double)x - ball.center.x;
        const long double dy = (long double)y - ball.center.y;
        const long double dz = (long double)z - ball.center.z;
        long double q = dx * dx + dy * dy + dz * dz;
        if (q < bound) q = bound;
        sum += ball.strength / q;
    }
    return float(sum);
}

int32_t metaball_field::world_to_grid(float p) const {
    // Adding 0.5 before truncation picks the nearest grid point: with voxel_size 0.5, p = 0.3
    // gives 2.6 + 0.5 = 3.1, so 3. The result is not clamped; p from -1 to 1 maps to 0 to
    // grid_size.
    return truncate_to_int32((p + 1.0f) / voxel_size + 0.5f);
}

}  // namespace metaballs
