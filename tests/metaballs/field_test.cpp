// metaball_field: construction and its draws, ball motion, the field
// function and the sampling grid with its cache.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "metaball_field.h"
#include "scripted_rand.h"

namespace {

using metaballs::metaball;
using metaballs::metaball_field;

// Forty voxels across the cube from -1 to 1 make a voxel 2 / 40 = 0.05 wide and give 41 points per
// axis. The tests below write out numbers derived from this (0.95, index 20 for the middle,
// strides of 40 and 41), so they have to change with it.
constexpr int grid = 40;

// A field with a grid, whose balls are all parked far from their targets with
// long retarget times, so a test can set up only the balls it looks at.
struct FieldWithGrid : ::testing::Test {
    // Declared ahead of the field because members are constructed in order: the scope must be in
    // place before the field's constructor makes its draws.
    scripted_rand::scope draws;
    metaball_field field;
    FieldWithGrid() {
        field.set_grid_size(grid);
        for (metaball& b : field.balls) b.retarget_time = 1000.0f;
        scripted_rand::reset();  // forget the construction draws
    }
};

// Maps a draw from 0..32767 to a target coordinate in -0.5..0.5: 0 gives -0.5, 32767 gives 0.5 and
// 8192 gives about -0.25. The tests compare the result with EXPECT_EQ, so regrouping this
// arithmetic could break them by a rounding step.
float target_from_draw(int r) { return (2.0f * float(r) / 32767.0f - 1.0f) * 0.5f; }

// Twelve balls take four draws each, hence 48. Ball b reads script[4 * b] onwards as x, y, z and
// then the retarget time; a later retarget draws the time first instead.
TEST(MetaballField, ConstructionDrawsTargetsThenRetargetTimeForEachBall) {
    scripted_rand::scope draws;
    std::vector<int> script;
    // The largest product is 47 * 677 = 31819, below 32768, so the generated values all differ and
    // a swapped or skipped draw shows up as a wrong coordinate.
    for (int d = 0; d < 48; ++d) script.push_back(d * 677 % 32768);
    script[0] = 0;      // ball 0 target x at the low end
    script[1] = 32767;  // ball 0 target y at the high end
    scripted_rand::script(script);

    metaball_field field;
    EXPECT_EQ(scripted_rand::calls(), 48u);
    EXPECT_EQ(field.level, 100.0f);
    EXPECT_EQ(field.num_balls, 12);
    EXPECT_EQ(field.grid_size, 0);
    EXPECT_EQ(field.open_count, 0);
    EXPECT_EQ(field.open_capacity, 8);
    EXPECT_NE(field.open_voxels, nullptr);
    EXPECT_EQ(field.energy, nullptr);
    EXPECT_EQ(field.vertices.count + field.normals.count + field.texcoords.count + field.faces.count, 0u);
    EXPECT_EQ(field.vertices.increment, 50u);
    EXPECT_EQ(field.faces.increment, 50u);
    EXPECT_EQ(field.balls[0].target.x, -0.5f);
    EXPECT_EQ(field.balls[0].target.y, 0.5f);
    for (int b = 0; b < 12; ++b) {
        const metaball& ball = field.balls[b];
        EXPECT_EQ(ball.target.x, target_from_draw(script[4 * b])) << b;
        EXPECT_EQ(ball.target.y, target_from_draw(script[4 * b + 1])) << b;
        EXPECT_EQ(ball.target.z, target_from_draw(script[4 * b + 2])) << b;
        EXPECT_EQ(ball.retarget_time, float(script[4 * b + 3]) / 32767.0f) << b;
        EXPECT_EQ(ball.strength, 1.0f);
        EXPECT_EQ(ball.center.x + ball.center.y + ball.center.z, 0.0f);
        EXPECT_EQ(ball.velocity.x + ball.velocity.y + ball.velocity.z, 0.0f);
    }
}

TEST_F(FieldWithGrid, SetGridSizeGivesVoxelSizeAndCoversTheCube) {
    EXPECT_EQ(field.grid_size, 40);
    EXPECT_EQ(field.voxel_size, 0.05f);
    EXPECT_EQ(field.grid_to_world(0), -1.0f);
    EXPECT_EQ(field.grid_to_world(20), 0.0f);
    EXPECT_EQ(field.grid_to_world(40), 1.0f);
    const struct {
        float p;
        int index;
    } nearest[] = {{-0.95f, 1}, {0.95f, 39}, {-1.0f, 0}, {1.0f, 40}, {0.0f, 20}, {0.026f, 21}, {0.024f, 20}};
    // The index is the nearest point, not the one below: 0.026 lies 20.52 voxels from the low face
    // and gives 21, while 0.024 lies 20.48 away and gives 20.
    for (const auto& c : nearest) EXPECT_EQ(field.world_to_grid(c.p), c.index) << c.p;
    // NaN has no meaningful integer conversion, so it has to come out as a fixed index that is
    // still inside the grid.
    EXPECT_EQ(field.world_to_grid(std::numeric_limits<float>::quiet_NaN()), 0);

    field.set_grid_size(grid);  // a second grid replaces the first without leaking it
    EXPECT_THROW(field.set_grid_size(0), std::invalid_argument);
    EXPECT_THROW(field.set_grid_size(-3), std::invalid_argument);
    // A rejected size must leave the existing grid in place.
    EXPECT_EQ(field.grid_size, 40);
}

TEST_F(FieldWithGrid, UpdateMovesWithThePreviousVelocityThenSteers) {
    field.num_balls = 1;
    metaball& b = field.balls[0];
    b.target = vector3(0.3f, 0.0f, 0.0f);
    field.update_balls(0.5f);
    EXPECT_EQ(b.center.x, 0.0f);  // at rest before the step: it did not move yet
    EXPECT_EQ(b.velocity.x, 0.05f);
    field.update_balls(0.5f);
    EXPECT_EQ(b.center.x, 0.025f);
    EXPECT_FLOAT_EQ(b.velocity.x, 0.1f);
    EXPECT_EQ(b.velocity.y, 0.0f);
    EXPECT_EQ(b.retarget_time, 999.0f);
    EXPECT_EQ(scripted_rand::calls(), 0u);
}

TEST_F(FieldWithGrid, SpeedIsLimitedToPointTwo) {
    field.num_balls = 1;
    metaball& b = field.balls[0];
    b.velocity = vector3(0.3f, 0.4f, 0.0f);
    b.target = vector3(0.3f, 0.4f, 0.0f);  // reached exactly after the move: no steering
    field.update_balls(1.0f);
    // The move still uses the full speed of 0.5; the limit applies afterwards and scales the whole
    // vector by 0.2 / 0.5 = 0.4, which keeps its direction and gives 0.12 and 0.16.
    EXPECT_EQ(b.center.x, 0.3f);
    EXPECT_FLOAT_EQ(b.velocity.x, 0.12f);
    EXPECT_FLOAT_EQ(b.velocity.y, 0.16f);
    EXPECT_EQ(b.velocity.z, 0.0f);
}

// A ball exactly on its target has no steering direction; it must not turn
// its velocity into NaN, it just is not steered that frame.
TEST_F(FieldWithGrid, BallExactlyOnItsTargetIsNotSteered) {
    field.num_balls = 2;
    field.balls[0].center = field.balls[0].target = vector3(0.1f, 0.2f, 0.3f);
    field.balls[1].center = field.balls[1].target = vector3(0.0f, 0.0f, 0.0f);
    field.update_balls(1.0f / 60.0f);
    for (int i = 0; i < 2; ++i) {
        const metaball& b = field.balls[i];
        EXPECT_EQ(b.velocity.x, 0.0f) << i;
        EXPECT_EQ(b.velocity.y, 0.0f) << i;
        EXPECT_EQ(b.velocity.z, 0.0f) << i;
        EXPECT_EQ(b.center.x, b.target.x) << i;
    }
}

TEST_F(FieldWithGrid, CentresAreContainedOneVoxelInside) {
    const struct {
        int axis;
        float start, speed;
        float end;
    } cases[] = {
        {0, 0.94f, 0.2f, 0.95f}, {0, -0.94f, -0.2f, -0.95f}, {1, 0.94f, 0.2f, 0.95f},
        {1, -0.94f, -0.2f, -0.95f}, {2, 0.94f, 0.2f, 0.95f}, {2, -0.94f, -0.2f, -0.95f},
    };
    for (const auto& c : cases) {
        metaball& b = field.balls[0];
        field.num_balls = 1;
        b.center = vector3();
        b.velocity = vector3();
        // Treats x, y and z as an array so that one loop body serves all axes; this relies on
        // vector3 storing them as consecutive floats.
        float* centre = &b.center.x;
        float* velocity = &b.velocity.x;
        centre[c.axis] = c.start;
        velocity[c.axis] = c.speed;
        b.target = b.center;  // pull along the same axis
        (&b.target.x)[c.axis] = 2.0f * c.start;
        // The move alone would reach 0.94 + 0.2 = 1.14, so the centre is put back to 0.95. The
        // target at 1.88 still pulls outwards, so the velocity can end at zero only if it is
        // cleared after steering.
        field.update_balls(1.0f);
        EXPECT_FLOAT_EQ(centre[c.axis], c.end) << "axis " << c.axis;
        EXPECT_EQ(centre[c.axis], c.end > 0 ? 1.0f - field.voxel_size : field.voxel_size - 1.0f);
        EXPECT_EQ(velocity[c.axis], 0.0f) << "axis " << c.axis;
        // One voxel inside means the nearest point is 39 or 1, not a point on an outer face, where
        // the grid reads 0.
        EXPECT_EQ(field.world_to_grid(centre[c.axis]), c.end > 0 ? 39 : 1);
    }
}

TEST_F(FieldWithGrid, RetargetingDrawsTimeThenXYZ) {
    field.num_balls = 3;
    field.balls[1].retarget_time = 0.01f;  // only ball 1 runs out
    // In order: the time, about 0.5, then x = -0.5, y = 0.5 and z of about -0.25. The new time
    // replaces the overrun of -0.01 instead of being added to it, and the balls whose time has not
    // run out draw nothing.
    scripted_rand::script({16384, 0, 32767, 8192});
    field.update_balls(0.02f);
    EXPECT_EQ(scripted_rand::calls(), 4u);
    EXPECT_EQ(field.balls[1].retarget_time, 16384.0f / 32767.0f);
    EXPECT_EQ(field.balls[1].target.x, -0.5f);
    EXPECT_EQ(field.balls[1].target.y, 0.5f);
    EXPECT_EQ(field.balls[1].target.z, target_from_draw(8192));
    EXPECT_EQ(field.balls[0].retarget_time, 1000.0f - 0.02f);
}

TEST_F(FieldWithGrid, NegativeStepMovesBackwardsAndNeverRetargets) {
    field.num_balls = 1;
    metaball& b = field.balls[0];
    b.retarget_time = 0.001f;
    b.velocity = vector3(0.1f, 0.0f, 0.0f);
    b.target = vector3(0.5f, 0.0f, 0.0f);
    // With a negative step everything runs in reverse: the centre moves by 0.1 * -0.5, steering
    // takes 0.05 off the velocity, and the retarget time grows from 0.001 to 0.501 instead of
    // running out.
    field.update_balls(-0.5f);
    EXPECT_EQ(b.center.x, -0.05f);
    EXPECT_FLOAT_EQ(b.velocity.x, 0.05f);  // steered away from the target
    EXPECT_EQ(b.retarget_time, 0.501f);
    EXPECT_EQ(scripted_rand::calls(), 0u);
}

// Whatever the host's time step, every ball stays finite and inside.
TEST_F(FieldWithGrid, ExtremeStepsKeepBallsFiniteAndContained) {
    // The steps cover both signs, values close to the float maximum and a subnormal. A velocity of
    // 0.1 over 3.4e38 gives a coordinate near 3.4e37, whose square no longer fits in a float, so a
    // length taken carelessly would be infinite and spoil the direction. Centres and times carry
    // over from one step to the next.
    for (float dt : {1e30f, -1e30f, 3.4e38f, -3.4e38f, 1e-40f}) {
        for (int b = 0; b < 12; ++b) field.balls[b].velocity = vector3(0.1f, -0.15f, 0.05f);
        field.update_balls(dt);
        for (int b = 0; b < 12; ++b) {
            const metaball& ball = field.balls[b];
            for (float v : {ball.center.x, ball.center.y, ball.center.z, ball.velocity.x, ball.velocity.y,
                            ball.velocity.z, ball.retarget_time}) {
                ASSERT_TRUE(std::isfinite(v)) << "dt " << dt << ", ball " << b;
            }
            for (float c : {ball.center.x, ball.center.y, ball.center.z}) {
                EXPECT_GE(c, -0.95f);
                EXPECT_LE(c, 0.95f);
            }
        }
    }
}

TEST_F(FieldWithGrid, LoneBallFieldIsLevelAtRadiusPointOne) {
    field.num_balls = 1;
    field.balls[0].center = vector3();
    // A ball adds strength / distance squared, so strength 1 reaches the level of 100 at distance
    // 0.1. The tolerance is there because 0.1 and its square are rounded in float.
    EXPECT_NEAR(field.field_energy(0.1f, 0.0f, 0.0f), 100.0f, 100.0f * 4 * FLT_EPSILON);
    EXPECT_NEAR(field.field_energy(0.0f, -0.1f, 0.0f), 100.0f, 100.0f * 4 * FLT_EPSILON);
    EXPECT_GT(field.field_energy(0.09f, 0.0f, 0.0f), field.level);
    EXPECT_LT(field.field_energy(0.0f, 0.0f, 0.11f), field.level);
    // Within 0.01 of the centre the squared distance is held at 0.0001.
    EXPECT_EQ(field.field_energy(0.0f, 0.0f, 0.0f), field.field_energy(0.01f, 0.0f, 0.0f));
    // The square of 0.005 is 0.000025, which is raised to 0.0001; this caps a ball of strength 1
    // at about 10,000 and avoids a division by zero at its centre.
    EXPECT_EQ(field.field_energy(0.005f, 0.0f, 0.0f), 1.0f / 0.0001f);
    field.balls[0].strength = 2.5f;
    EXPECT_EQ(field.field_energy(0.0f, 0.002f, 0.0f), 2.5f / 0.0001f);
    field.num_balls = 0;
    EXPECT_EQ(field.field_energy(0.3f, 0.2f, 0.1f), 0.0f);
}

// One ball contributes 10,000 and eleven far ones about 0.0003 each: summed in
// float, the small terms would vanish one by one against the large one.
TEST_F(FieldWithGrid, FieldIsSummedInExtendedPrecision) {
    field.num_balls = 12;
    field.balls[0].center = vector3();
    // Far outside the cube, which is fine here because update_balls, which would pull the centres
    // back in, is not called.
    for (int b = 1; b < 12; ++b) field.balls[b].center = vector3(0.0f, 0.0f, 0.0f + 57.0f);
    const float e = field.field_energy(0.0f, 0.0f, 0.0f);
    const float near_term = 1.0f / 0.0001f;
    const float far_term = 1.0f / (57.0f * 57.0f);
    float in_float = near_term;
    // Starts from the float constant widened, not from 0.0001L, since the two differ slightly and
    // the result is compared exactly.
    long double extended = 1.0L / (long double)0.0001f;
    for (int b = 1; b < 12; ++b) {
        in_float += far_term;
        extended += 1.0L / (57.0L * 57.0L);
    }
    // Confirms that the numbers tell the two sums apart: floats near 10,000 are about 0.00098
    // apart, so adding 0.00031 rounds straight back, while eleven such terms together come to
    // about 0.0034.
    EXPECT_EQ(in_float, near_term);
    EXPECT_EQ(e, float(extended));
    EXPECT_GT(e, near_term + 0.003f);
}

TEST_F(FieldWithGrid, OuterFacePointsReadZeroWithoutEvaluating) {
    field.num_balls = 1;
    const struct {
        int i, j, k;
    } points[] = {{0, 20, 20}, {40, 20, 20}, {20, 0, 20}, {20, 40, 20}, {20, 20, 0}, {20, 20, 40}, {0, 0, 0}, {40, 40, 40}};
    for (const auto& p : points) {
        // A ball right on the point: evaluating the field would give 10,000.
        field.balls[0].center =
            vector3(field.grid_to_world(p.i), field.grid_to_world(p.j), field.grid_to_world(p.k));
        // Each point in the table is different, so none has been cached by an earlier pass of the
        // loop.
        ASSERT_FALSE(field.is_point_computed(p.i, p.j, p.k));
        EXPECT_EQ(field.grid_point_energy(p.i, p.j, p.k), 0.0f);
        EXPECT_TRUE(field.is_point_computed(p.i, p.j, p.k));
        EXPECT_EQ(field.energy[field.point_index(p.i, p.j, p.k)], 0.0f);
    }
}

TEST_F(FieldWithGrid, InnerPointIsEvaluatedOncePerFrame) {
    field.num_balls = 1;
    field.balls[0].center = vector3(0.0f, 0.0f, 0.05f);
    const float first = field.grid_point_energy(20, 20, 20);
    EXPECT_EQ(first, field.field_energy(0.0f, 0.0f, 0.0f));
    // The ball is 0.05 from the point, and 1 / 0.0025 = 400.
    EXPECT_EQ(first, 400.0f);
    field.balls[0].center = vector3(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(field.grid_point_energy(20, 20, 20), first);  // cached
    field.polygonize();                                     // a new frame invalidates the cache
    // From (0.5, 0.5, 0.5) the squared distance is 0.75, so the fresh value is about 1.33 against
    // the cached 400.
    EXPECT_LT(field.grid_point_energy(20, 20, 20), first);
}

TEST_F(FieldWithGrid, StatusAccessorsAddressOnePointOrVoxelEach) {
    field.polygonize();  // all statuses cleared
    field.mark_point_computed(3, 4, 5);
    EXPECT_TRUE(field.is_point_computed(3, 4, 5));
    EXPECT_FALSE(field.is_point_computed(4, 4, 5));
    // Points are stored x fastest with 41 per axis, whereas voxels below use 40; mixing up the
    // strides would address a different entry.
    EXPECT_EQ(field.point_status[3 + 41 * (4 + 41 * 5)], 1);
    field.mark_voxel_queued(39, 0, 7);
    EXPECT_TRUE(field.is_voxel_queued(39, 0, 7));
    EXPECT_FALSE(field.is_voxel_computed(39, 0, 7));
    EXPECT_EQ(field.voxel_status[39 + 40 * (0 + 40 * 7)], 2);
    field.mark_voxel_computed(39, 0, 7);
    EXPECT_TRUE(field.is_voxel_computed(39, 0, 7));
    // Queued and computed are exclusive states of a voxel: marking it computed replaces the queued
    // mark.
    EXPECT_FALSE(field.is_voxel_queued(39, 0, 7));
}

}  // namespace
