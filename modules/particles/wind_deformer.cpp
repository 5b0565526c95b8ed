#include "wind_deformer.h"

#include <cmath>

#include "particle_input.h"

namespace {

constexpr const char* wind_path = "particlesystems;modifiers;basic_wind_deformer";
constexpr const char* wind_input_spec = "in_particlesystem:particlesystem,wind:float3";
constexpr const char* particlesystem_output_spec = "particlesystem:particlesystem";
constexpr const char* particlesystem_kind = "particlesystem";

float add_scaled(float base, double rate, double dt) { return float(double(base) + rate * dt); }

}  // namespace

void qel_module_plugin_wind::describe(qel_module_description& info) {
    info.module_path = wind_path;
    info.description_text = "";
    info.input_spec = wind_input_spec;
    info.output_spec = particlesystem_output_spec;
    info.component_kind = particlesystem_kind;
}

void qel_module_plugin_wind::declare_parameters(qel_param_list& in, qel_param_list& out) {
    declared = true;
    in_particlesystem = create_parameter_as<qel_param_particlesystem>(in, "in_particlesystem");
    particlesystem_out = create_parameter_as<qel_param_particlesystem>(out, "particlesystem");
    wind = create_parameter_as<qel_param_float3>(in, "wind");
    for (int c = 0; c < 3; ++c) wind->set(0.0f, c);
}

void qel_module_plugin_wind::compute() {
    if (!particlesystem_out) return;  // not declared
    const qel_particlesystem* record = fountain::incoming_record(in_particlesystem);
    if (!record) {
        particlesystem_out->valid = false;
        return;
    }
    const double wx = wind->get(0), wy = wind->get(1), wz = wind->get(2);
    // No engine state yet, or a NaN frame delta: no time has passed. (Moving
    // by NaN would lose every position until the particle's next birth.)
    const float frame_delta = engine_state ? engine_state->frame_delta : 0.0f;
    const double dt = std::isnan(frame_delta) ? 0.0 : double(frame_delta);

    dyn_array<qel_particle>& particles = *record->particles;
    qel_particle* const live = particles.data;
    for (uint32_t i = 0; i < particles.count; ++i) {
        vector3& position = live[i].position;
        position.x = add_scaled(position.x, wx, dt);
        position.y = add_scaled(position.y, wy, dt);
        position.z = add_scaled(position.z, wz, dt);
    }
    particlesystem_out->set(*record, 0);
}
