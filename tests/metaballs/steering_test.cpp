// Steering of a ball toward a target off every axis: after one step from
// rest the velocity is gain * dt along the unit direction to the target, in
// each of x, y and z with its own sign; after a second step the ball has
// moved by that velocity times the step.
#include <gtest/gtest.h>

#include <cmath>

#include "metaball_field.h"
#include "scripted_rand.h"

namespace {

using metaballs::metaball;
using metaballs::metaball_field;

constexpr double steering_gain = 0.1;

struct steering_case {
    vector3 start;
    vector3 target;
};

// Every sign of every component of the direction, none of them zero, and
// starts away from the origin.
const steering_case cases[] = {
    {{0.0f, 0.0f, 0.0f}, {0.3f, 0.4f, 0.2f}},     {{0.1f, -0.2f, 0.05f}, {-0.3f, 0.35f, 0.4f}},
    {{-0.2f, 0.3f, -0.1f}, {0.25f, -0.4f, 0.1f}}, {{0.3f, 0.1f, 0.2f}, {-0.1f, -0.45f, -0.3f}},
    {{0.0f, 0.2f, 0.0f}, {0.05f, 0.5f, -0.5f}},   {{-0.4f, -0.4f, 0.4f}, {0.2f, -0.1f, -0.2f}},
};

TEST(MetaballSteering, TurnsTowardTargetsOffEveryAxis) {
    scripted_rand::scope draws;
    metaball_field field;
    field.set_grid_size(40);
    field.num_balls = 1;
    const float dt = 0.5f;
    for (const steering_case& c : cases) {
        metaball& b = field.balls[0];
        b.center = c.start;
        b.velocity = vector3();
        b.target = c.target;
        b.retarget_time = 1000.0f;
        field.update_balls(dt);

        const double dx = double(c.target.x) - c.start.x;
        const double dy = double(c.target.y) - c.start.y;
        const double dz = double(c.target.z) - c.start.z;
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        const double step = steering_gain * dt / distance;
        SCOPED_TRACE(testing::Message() << "target (" << c.target.x << ", " << c.target.y << ", " << c.target.z
                                        << ") from (" << c.start.x << ", " << c.start.y << ", " << c.start.z << ")");
        EXPECT_FLOAT_EQ(b.velocity.x, float(dx * step));
        EXPECT_FLOAT_EQ(b.velocity.y, float(dy * step));
        EXPECT_FLOAT_EQ(b.velocity.z, float(dz * step));
        EXPECT_EQ(b.center.x, c.start.x);  // at rest before the step: it has not moved yet

        const vector3 v = b.velocity;
        field.update_balls(dt);  // moves with the velocity of the step before
        EXPECT_FLOAT_EQ(b.center.x, c.start.x + dt * v.x);
        EXPECT_FLOAT_EQ(b.center.y, c.start.y + dt * v.y);
        EXPECT_FLOAT_EQ(b.center.z, c.start.z + dt * v.z);
    }
}

}  // namespace
