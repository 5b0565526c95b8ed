// What the three fountain modules share: the texts of their one output, the
// step that moves a coordinate, and what the two modifiers share: their
// particle-system input and output, and taking the record to work on.
#pragma once

#include "parameter.h"
#include "particles.h"

namespace particles {

// Output spec and component kind of every module of the library: one
// particle system output named "particlesystem".
constexpr const char* particlesystem_output_spec = "particlesystem:particlesystem";
constexpr const char* particlesystem_kind = "particlesystem";

// base + rate * dt, formed in double and stored as float.
inline float add_scaled(float base, double rate, double dt) { return float(double(base) + rate * dt); }

// A modifier's first two parameters: the particle system it takes,
// "in_particlesystem", and the one it passes on, "particlesystem".
inline void declare_modified_system(qel_param_list& in, qel_param_list& out, qel_param_particlesystem*& input,
                                    qel_param_particlesystem*& output) {
    input = create_parameter_as<qel_param_particlesystem>(in, "in_particlesystem");
    output = create_parameter_as<qel_param_particlesystem>(out, "particlesystem");
}

// The record held by `input`, or null when there is none to work on (the
// input is not valid, or, from a broken connection, its record has no
// particle array); then `output` is marked invalid.
inline const qel_particlesystem* record_to_modify(qel_param_particlesystem* input, qel_param_particlesystem* output) {
    const qel_particlesystem* record = input ? input->value_address() : nullptr;
    if (record && record->particles) return record;
    output->valid = false;
    return nullptr;
}

}  // namespace particles
