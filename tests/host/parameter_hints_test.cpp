// The min= and max= hints of a parameter spec as a range: only a whole,
// finite number is one.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/parameter_hints.h"

namespace {

// One hint as key and value, with the range it should give. An empty optional means that side has
// no limit.
struct range_case {
    const char* key;
    const char* value;
    std::optional<float> min, max;
};

TEST(ParameterHints, OnlyAWholeFiniteNumberMakesARange) {
    // "0.5x" is refused whole, not read as 0.5, and 1e99 exceeds the largest float, about 3.4e38.
    // "smooth" holds a number but sets no limit.
    const range_case cases[] = {
        {"min", "0.5", 0.5f, std::nullopt},
        {"max", "-2", std::nullopt, -2.0f},
        {"min", "0.5x", std::nullopt, std::nullopt},
        {"max", "", std::nullopt, std::nullopt},
        {"min", "nan", std::nullopt, std::nullopt},
        {"max", "inf", std::nullopt, std::nullopt},
        {"max", "1e99", std::nullopt, std::nullopt},
        {"smooth", "3", std::nullopt, std::nullopt},
    };
    for (const range_case& c : cases) {
        const qel_host::hint_range range = qel_host::range_of(qel_host::spec_option{c.key, c.value});
        EXPECT_EQ(range.min, c.min) << c.key << "=" << c.value;
        EXPECT_EQ(range.max, c.max) << c.key << "=" << c.value;
    }
    // A parameter without any option gives no lower limit and no error.
    EXPECT_FALSE(qel_host::range_of(std::nullopt).min.has_value());
}

}  // namespace
