// A module of mesh.generators.shapes driven the way the host drives it:
// created through the module table, declared into two host-owned lists, then
// computed frame by frame; on scope exit released and destroyed through its
// base part, with every parameter freed through destroy_parameter.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "mesh_shapes.h"
#include "module.h"

class hosted_module {
public:
    explicit hosted_module(int index) : module_(create_mesh_shapes_module(index)) {
        if (!module_) throw std::invalid_argument("no module at index " + std::to_string(index));
        module_->declare_parameters(in_, out_);
    }
    ~hosted_module() {
        module_->release_resources();
        destroy_module(module_);
        free_parameters(in_);
        free_parameters(out_);
    }
    hosted_module(const hosted_module&) = delete;
    hosted_module& operator=(const hosted_module&) = delete;

    qel_module& module() { return *module_; }
    template <typename M>
    M& as() {
        return *static_cast<M*>(module_);
    }
    qel_param_list& inputs() { return in_; }
    qel_param_list& outputs() { return out_; }

    // The parameter named `name` in `list`; a missing one fails the test.
    template <typename P>
    static P& parameter(qel_param_list& list, const char* name) {
        for (uint32_t i = 0; i < list.parameters.count; ++i)
            if (list.parameters.data[i]->name.equals(name)) return *static_cast<P*>(list.parameters.data[i]);
        throw std::invalid_argument(std::string("no parameter named ") + name);
    }

    // What a connected host does: places `v` as component `i` of an input.
    void set_input(const char* name, float v, int component = 0) {
        qel_module_param_abs& p = parameter<qel_module_param_abs>(in_, name);
        switch (p.type_code) {
        case qel_type_float: static_cast<qel_param_float&>(p).value[component] = v; break;
        case qel_type_float3: static_cast<qel_param_float3&>(p).value[component] = v; break;
        case qel_type_float4: static_cast<qel_param_float4&>(p).value[component] = v; break;
        default: throw std::invalid_argument(std::string(name) + " is not a number input");
        }
    }

    void compute(int frames = 1) {
        for (int f = 0; f < frames; ++f) module_->compute();
    }

    // The record published on the "mesh" output, read as a consumer does.
    qel_mesh_content& mesh() { return *parameter<qel_param_mesh>(out_, "mesh").value[0].content; }

private:
    static void free_parameters(qel_param_list& list) {
        for (uint32_t i = 0; i < list.parameters.count; ++i) destroy_parameter(list.parameters.data[i]);
    }

    qel_module* module_;
    qel_param_list in_;
    qel_param_list out_;
};

// Exact comparisons of the mesh value types, printed with every digit.
inline std::string printed(const vector3& v) {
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

inline ::testing::AssertionResult same_face(const face3& actual, uint32_t a, uint32_t b, uint32_t c) {
    if (actual.a == a && actual.b == b && actual.c == c) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.a << ", " << actual.b << ", " << actual.c
                                         << ") != (" << a << ", " << b << ", " << c << ")";
}
