// What the three fountain modules share: the texts of their one output, the
// step that moves a coordinate, and taking the incoming record from a
// particle-system input.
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

// The record held by `input`, or null when there is none to work on: the
// input is not valid, or (from a broken connection) its record has no
// particle array.
inline const qel_particlesystem* incoming_record(qel_param_particlesystem* input) {
    const qel_particlesystem* record = input ? input->value_address() : nullptr;
    return record && record->particles ? record : nullptr;
}

}  // namespace particles
