// The plug-in libraries the reliability suites sweep, loaded from their .so
// files, and a module driven across the plug-in boundary the way the host
// drives it: created, described, declared, computed with inputs set by the
// host, released and destroyed through its base part.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "module.h"
#include "parameter.h"
#include "particles.h"
#include "plugin_entry.h"

namespace reliability {

// Every library the sweeps cover, by deliverable name: every plug-in this
// build makes (built_plugins.h).
const std::vector<std::string>& libraries_under_test();

// A test name for a deliverable: its dots become underscores.
inline std::string test_name_of(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (c == '.') c = '_';
    return name;
}

// A plug-in opened once for the whole process and never closed, so that its
// code and static data outlive every module it made.
struct loaded_library {
    std::string deliverable;
    qel_get_num_modules_fn module_count = nullptr;
    qel_create_new_module_fn create = nullptr;
};
const loaded_library& load_library(const std::string& deliverable);

// Inputs whose value is a number of elements: the libraries name them "num_".
bool is_count_input(const qel_module_param_abs& p);

// The host side of one module: its engine state, the two parameter lists,
// the description record, and a particle array of the host's that every
// particle-system input receives (standing in for an upstream emitter).
class module_host {
public:
    qel_engine_state engine{0, 0.0f};
    qel_param_list inputs;
    qel_param_list outputs;
    qel_module_description description;
    qel_module* module = nullptr;
    dyn_array<qel_particle> fed_particles{particle_array_increment};
    int32_t fed_timestamp = 0;

    module_host() = default;
    module_host(const module_host&) = delete;
    module_host& operator=(const module_host&) = delete;
    // Frees the parameters; the module must have been destroyed already.
    ~module_host();

    // Resizes the host's particle array to `count` live particles and hands
    // it to every particle-system input, as a connected host does each frame.
    void feed_particles(uint32_t count);

    // Stores `count` into every count input.
    void set_count_inputs(float count);

    // Stores `value(p, component)` into every component of every number
    // input p (float, float3, float4).
    template <typename F>
    void set_number_inputs(F value);

    // "" when every published output a consumer may read is consistent;
    // otherwise what is wrong, naming the output. Reads every element, so a
    // record that names freed or foreign storage shows under the sanitizers.
    std::string published_record_problems() const;

private:
    void store_number(qel_module_param_abs& p, int component, float v);
};

template <typename F>
void module_host::set_number_inputs(F value) {
    for (uint32_t i = 0; i < inputs.parameters.count; ++i) {
        qel_module_param_abs& p = *inputs.parameters.data[i];
        const int arity = p.type_code == qel_type_float    ? 1
                          : p.type_code == qel_type_float3 ? 3
                          : p.type_code == qel_type_float4 ? 4
                                                           : 0;
        for (int c = 0; c < arity; ++c) store_number(p, c, value(p, c));
    }
}

}  // namespace reliability
