// Float-to-count conversion: truncation toward zero, and a defined result for
// every value that has no 32-bit integer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "number.h"

namespace {

TEST(TruncateToInt32, TruncatesTowardZeroAndGivesZeroOutsideTheRange) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        int32_t expected;
    } cases[] = {
        {20.9f, 20},
        {-20.9f, -20},
        {0.5f, 0},
        {-2147483648.0f, INT32_MIN},  // the one value at the edge that fits
        {2147483520.0f, 2147483520},  // the largest float below 2^31
        {2147483648.0f, 0},
        {-2147483904.0f, 0},
        {1e30f, 0},
        {-1e30f, 0},
        {inf, 0},
        {-inf, 0},
        {std::nanf(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(truncate_to_int32(c.value), c.expected) << c.value;
}

}  // namespace
