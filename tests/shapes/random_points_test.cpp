// Random points: the first fill in [-0.5 s, 0.5 s), growth in [0, s), cuts
// that keep the points, and exactly three draws per new point.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "hosted_module.h"
#include "random_points.h"
#include "scripted_rand.h"

namespace {

// Drives the random points module through changing counts and scalings, and checks where points
// land and how many random draws they cost. The fixture pairs a draw scope with one hosted module;
// tests set inputs, compute, then read the published vertices. The first compute centres its
// points, and later growth does not, so the order of computes decides which range a test expects.
// Draw counts show whether a frame made points, and copies taken beforehand show that existing
// ones stayed put.
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

class RandomPoints : public ::testing::Test {
protected:
    // Declared before the module, so the scope is open when the module is constructed and closes
    // only after it is destroyed.
    scripted_rand::scope draws;
    hosted_module m{mesh_shapes_random_points};

    dyn_array<vector3>& points() { return m.mesh().vertices; }
    // The copy owns its storage, so later cuts or growth in the mesh cannot alter the values
    // compared against.
    std::vector<vector3> copy_of_points() { return {points().data, points().data + points().count}; }

    // Every coordinate of points [from, to) lies in [low * s, high * s].
    void expect_points_within(uint32_t from, uint32_t to, float low, float high, vector3 s = {1, 1, 1}) {
        // Both bounds are inclusive and assume a scale that is not negative, since a negative one
        // would swap them. A NaN coordinate fails, as its comparisons are false.
        for (uint32_t i = from; i < to; ++i) {
            const vector3& p = points().data[i];
            EXPECT_TRUE(p.x >= low * s.x && p.x <= high * s.x) << "point " << i << " " << printed(p);
            EXPECT_TRUE(p.y >= low * s.y && p.y <= high * s.y) << "point " << i << " " << printed(p);
            EXPECT_TRUE(p.z >= low * s.z && p.z <= high * s.z) << "point " << i << " " << printed(p);
        }
    }
};

TEST_F(RandomPoints, DefaultFillMakesAHundredCentredPointsAndNothingElse) {
    m.compute();
    ASSERT_EQ(points().count, 100u);
    // The largest remainder, 9999, gives 0.9999 - 0.5 = 0.4999, hence the upper bound.
    expect_points_within(0, 100, -0.5f, 0.4999f);
    EXPECT_EQ(scripted_rand::calls(), 300u);
    EXPECT_EQ(m.mesh().faces.count, 0u);
    EXPECT_EQ(m.mesh().colors.count, 0u);
    EXPECT_EQ(m.mesh().normals.count, 0u);
    EXPECT_EQ(m.mesh().texcoords.count, 0u);
    EXPECT_FALSE(m.as<qel_module_mesh_rand_points>().centred_fill_pending);
}

// Draws 5000, 2850, 1660 then 9999, 12345, 32767 with scaling (1, 3.7, 123.456).
// The first point's x is 0x1.bap-56, not 0: 5000 * 0.0001 - 0.5 is taken in
// extended precision. The y and z values differ from an all-double evaluation
// in their last bit.
TEST_F(RandomPoints, CoordinatesFollowTheDrawsAndTheScaling) {
    // Draws are used in x, y, z order. For the first point, 2850 gives y = (0.285 - 0.5) * 3.7 =
    // -0.7955.
    scripted_rand::script({5000, 2850, 1660, 9999, 12345, 32767});
    m.set_input("num_points", 1.0f);
    m.set_input("scaling", 3.7f, 1);
    m.set_input("scaling", 123.456f, 2);
    m.compute();
    ASSERT_EQ(points().count, 1u);
    EXPECT_TRUE(same_vector(points().data[0], vector3(0x1.bap-56f, -0x1.974bc8p-1f, -0x1.49dfdcp+5f)));

    // The second point is growth, so 0.5 is not subtracted. The draw 12345 leaves 2345 modulo
    // 10000, giving y = 0.2345 * 3.7 = 0.86765.
    m.set_input("num_points", 2.0f);
    m.compute();
    ASSERT_EQ(points().count, 2u);
    EXPECT_TRUE(same_vector(points().data[1], vector3(0x1.fff2e4p-1f, 0x1.bc3cap-1f, 0x1.11483ep+5f)));
    EXPECT_EQ(scripted_rand::calls(), 6u);
}

TEST_F(RandomPoints, FractionalCountsTruncateAndDoNotChurn) {
    m.set_input("num_points", 100.7f);
    m.compute();
    ASSERT_EQ(points().count, 100u);
    const std::vector<vector3> made = copy_of_points();
    const uint64_t drawn = scripted_rand::calls();
    // Each value truncates to the 100 points already built, so no frame may cut or append, even
    // though the raw input keeps changing.
    for (float value : {100.2f, 100.0f, 100.9999f}) {
        m.set_input("num_points", value);
        m.compute();
        EXPECT_EQ(points().count, 100u) << value;
    }
    EXPECT_EQ(scripted_rand::calls(), drawn);
    for (uint32_t i = 0; i < 100; ++i) ASSERT_TRUE(same_vector(points().data[i], made[i]));
}

TEST_F(RandomPoints, LoweringKeepsThePointsAndRaisingAppendsUncentredOnes) {
    m.compute();
    const std::vector<vector3> made = copy_of_points();

    m.set_input("num_points", 40.0f);
    m.compute();
    ASSERT_EQ(points().count, 40u);
    for (uint32_t i = 0; i < 40; ++i) ASSERT_TRUE(same_vector(points().data[i], made[i]));

    const vector3 s(2.0f, 0.5f, 3.0f);
    m.set_input("scaling", s.x, 0);
    m.set_input("scaling", s.y, 1);
    m.set_input("scaling", s.z, 2);
    // Restarts the call count, so the 60 calls expected below are the 20 appended points at three
    // draws each.
    scripted_rand::reset();
    m.set_input("num_points", 60.0f);
    m.compute();
    ASSERT_EQ(points().count, 60u);
    EXPECT_EQ(scripted_rand::calls(), 60u);
    // The new scaling applies only to appended points; the 40 survivors keep the coordinates made
    // under the old one.
    for (uint32_t i = 0; i < 40; ++i) ASSERT_TRUE(same_vector(points().data[i], made[i]));
    expect_points_within(40, 60, 0.0f, 0.9999f, s);
}

TEST_F(RandomPoints, ZeroOnTheFirstComputeSpendsTheCentredFill) {
    m.set_input("num_points", 0.0f);
    m.compute();
    EXPECT_EQ(points().count, 0u);
    EXPECT_EQ(scripted_rand::calls(), 0u);

    m.set_input("num_points", 10.0f);
    m.compute();
    ASSERT_EQ(points().count, 10u);
    EXPECT_EQ(scripted_rand::calls(), 30u);
    // A centred fill would put draws with a remainder below 5000 under zero, which the lower bound
    // of 0 rejects.
    expect_points_within(0, 10, 0.0f, 0.9999f);
}

// Values that are no usable count, after the first fill. A value below the
// count cuts it (never below 0); a NaN, or a huge value that truncates to 0,
// changes nothing.
TEST_F(RandomPoints, UnusableCountsAfterTheFirstFill) {
    struct { float value; uint32_t count; } cases[] = {
        {nan, 100}, {inf, 100}, {1e30f, 100}, {-5.0f, 0}, {-inf, 0}, {-1e30f, 0},
    };
    // A fresh module per case starts from its own 100 points, so one case's cut cannot affect the
    // next. The fixture's module never computes here and adds no draws to the total.
    for (const auto& c : cases) {
        hosted_module fresh(mesh_shapes_random_points);
        fresh.compute();
        fresh.set_input("num_points", c.value);
        fresh.compute(2);
        EXPECT_EQ(fresh.mesh().vertices.count, c.count) << c.value;
    }
    EXPECT_EQ(scripted_rand::calls(), 300u * std::size(cases)) << "only the first fills drew";
}

TEST_F(RandomPoints, GrowthAfterANegativeCountStartsAtZero) {
    m.compute();
    m.set_input("num_points", -5.0f);
    m.compute();
    ASSERT_EQ(points().count, 0u);
    m.set_input("num_points", 3.0f);
    m.compute();
    // Growth counts up from 0, not from -5, so three points result rather than eight.
    EXPECT_EQ(points().count, 3u);
    expect_points_within(0, 3, 0.0f, 0.9999f);
}

TEST_F(RandomPoints, SteadyFramesNeitherDrawNorMovePoints) {
    m.compute();
    const std::vector<vector3> made = copy_of_points();
    scripted_rand::reset();
    // With five times the x scale, rescaling or remaking the existing points would show up in the
    // exact comparison below.
    m.set_input("scaling", 5.0f, 0);  // only points made later would see it
    m.compute(5);
    EXPECT_EQ(scripted_rand::calls(), 0u);
    ASSERT_EQ(points().count, 100u);
    for (uint32_t i = 0; i < 100; ++i) ASSERT_TRUE(same_vector(points().data[i], made[i]));
}

}  // namespace
