// The host stand-in of tests/support, around one module of
// mesh.generators.shapes, and the exact comparisons the shape tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "hosted_rig.h"
#include "mesh.h"
#include "module_table.h"
#include "tested_modules.h"

// Binds the table of shape modules to the shared host rig, so a test makes a hosted module from
// nothing but its table index. The comparisons return an AssertionResult, so a failed check prints
// both values instead of a bare false. They apply float equality to each component with no
// tolerance: a NaN matches nothing, not even itself, while 0 and -0 match.
inline constexpr char shapes_library[] = "mesh.generators.shapes";
using shapes_table = tested_modules<shapes_library, mesh_shapes_module_count, create_mesh_shapes_module>;
using hosted_module = hosted_rig<shapes_table::create>;

// Exact comparisons of the mesh value types, printed with every digit.
inline std::string printed(const vector3& v) {
    // Nine significant digits tell any two floats apart. A component needs at most 15 characters,
    // as in -1.17549435e-38, so three with their punctuation take 51.
    char text[96];
    std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g)", v.x, v.y, v.z);
    return text;
}
inline std::string printed(const color4& c) {
    char text[128];
    std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g, %.9g)", c.r, c.g, c.b, c.a);
    return text;
}

inline ::testing::AssertionResult same_vector(const vector3& actual, const vector3& expected) {
    if (actual.x == expected.x && actual.y == expected.y && actual.z == expected.z)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << printed(actual) << " != " << printed(expected);
}

inline ::testing::AssertionResult same_color(const color4& actual, const color4& expected) {
    if (actual.r == expected.r && actual.g == expected.g && actual.b == expected.b && actual.a == expected.a)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << printed(actual) << " != " << printed(expected);
}

// Corner order counts: (6, 4, 5) does not match (4, 5, 6), though both name the same triangle.
inline ::testing::AssertionResult same_face(const face3& actual, uint32_t a, uint32_t b, uint32_t c) {
    if (actual.a == a && actual.b == b && actual.c == c) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.a << ", " << actual.b << ", " << actual.c
                                         << ") != (" << a << ", " << b << ", " << c << ")";
}
