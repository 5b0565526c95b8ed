// What every library's module table promises, checked by each library's
// table suite on its own modules: each call makes a new object whose base
// part holds its construction values, a module describes itself with
// exactly its five texts, before any declaration and as often as asked, and
// it declares exactly its parameters, with their defaults.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "module.h"
#include "parameter.h"

// Makes module `index` twice through `create`; the two are distinct objects,
// each with the base part as constructed. Both are then released and
// destroyed as the host does.
template <typename Create>
void expect_two_fresh_modules(Create create, int index) {
    qel_module* a = create(index);
    qel_module* b = create(index);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    for (qel_module* m : {a, b}) {
        EXPECT_EQ(m->engine_state, nullptr);
        EXPECT_EQ(m->host_number, 1);
        EXPECT_FALSE(m->declared);
        EXPECT_FALSE(m->host_flag);
        EXPECT_EQ(m->host_text.count, 0u);
    }
    for (qel_module* m : {a, b}) {
        m->release_resources();
        destroy_module(m);
    }
}

struct module_description_texts {
    const char* module_path;
    const char* description_text;
    const char* input_spec;
    const char* output_spec;
    const char* component_kind;
};

// A fresh module `index` describes itself twice into a record where the host
// left texts and words of its own: the texts replace the host's exactly (no
// terminating zero stored, an empty text with no storage), and the host's
// words stay as they were.
template <typename Create>
void expect_description(Create create, int index, const module_description_texts& expected) {
    qel_module* m = create(index);
    ASSERT_NE(m, nullptr);
    qel_module_description info;
    info.host_field = 17;
    info.host_word = 23;
    info.description_text = "left by the host";
    info.input_spec = "stale";
    for (int pass = 0; pass < 2; ++pass) m->describe(info);
    const std::pair<const dyn_string&, const char*> texts[] = {
        {info.module_path, expected.module_path},   {info.description_text, expected.description_text},
        {info.input_spec, expected.input_spec},     {info.output_spec, expected.output_spec},
        {info.component_kind, expected.component_kind},
    };
    for (const auto& [got, want] : texts) {
        EXPECT_TRUE(got.equals(want)) << want;
        EXPECT_EQ(got.count, std::strlen(want)) << "no terminating zero is stored: " << want;
        if (want[0] == '\0') {
            EXPECT_EQ(got.data, nullptr) << "an empty text keeps no storage";
        }
    }
    EXPECT_EQ(info.host_field, 17);
    EXPECT_EQ(info.host_word, 23);
    m->release_resources();
    destroy_module(m);
}

struct declared_parameter {
    const char* name;
    int type_code;
    std::vector<float> initial;  // a float-valued parameter's default; empty for the others
};

template <typename P>
void expect_initial_value(const qel_module_param_abs* p, const std::vector<float>& initial) {
    const auto* typed = static_cast<const P*>(p);
    ASSERT_NE(typed->value, nullptr);
    for (size_t k = 0; k < initial.size(); ++k) {
        EXPECT_EQ(typed->value[k], initial[k]) << "component " << k;
        EXPECT_EQ(typed->last_assigned[k], initial[k]) << "component " << k;
    }
}

// `list`, as declare_parameters left it, holds exactly `expected` in order,
// none with a declaration flag. Each one but a particle system (whose record
// its suite checks) is valid and updated; a float-valued one holds its
// initial value in value and last_assigned.
inline void expect_declared(const qel_param_list& list, const std::vector<declared_parameter>& expected) {
    ASSERT_EQ(list.parameters.count, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const declared_parameter& e = expected[i];
        SCOPED_TRACE(e.name);
        const qel_module_param_abs* p = list.parameters.data[i];
        EXPECT_TRUE(p->name.equals(e.name));
        EXPECT_EQ(p->type_code, e.type_code);
        EXPECT_FALSE(p->declare_flag_a);
        EXPECT_FALSE(p->declare_flag_b);
        if (e.type_code == qel_type_particlesystem) continue;
        EXPECT_TRUE(p->valid);
        EXPECT_TRUE(p->updated);
        switch (e.type_code) {
        case qel_type_float: expect_initial_value<qel_param_float>(p, e.initial); break;
        case qel_type_float3: expect_initial_value<qel_param_float3>(p, e.initial); break;
        case qel_type_float4: expect_initial_value<qel_param_float4>(p, e.initial); break;
        default: break;
        }
    }
}
