/*
 * Shifts the particles of an incoming system by wind times frame delta. Each compute takes the
 * record from the input, moves the positions in the array it points to, and sets the same record
 * on the output. Without a usable record nothing moves and the output is marked invalid.
 */
#include "wind_deformer.h"

#include <cmath>

#include "fountain_common.h"

void qel_module_plugin_wind::describe(qel_module_description& info) {
    info.module_path = "particlesystems;modifiers;basic_wind_deformer";
    info.description_text = "";
    info.input_spec = "in_particlesystem:particlesystem,wind:float3";
    info.output_spec = particles::particlesystem_output_spec;
    info.component_kind = particles::particlesystem_kind;
}

void qel_module_plugin_wind::declare_parameters(qel_param_list& in, qel_param_list& out) {
    declared = true;
    particles::declare_modified_system(in, out, in_particlesystem_param, particlesystem_param);
    wind_param = create_parameter_as<qel_param_float3>(in, "wind");
    for (int c = 0; c < 3; ++c) wind_param->set(0.0f, c);
}

void qel_module_plugin_wind::compute() {
    if (!particlesystem_param) return;  // not declared
    const qel_particlesystem* record = particles::record_to_modify(in_particlesystem_param, particlesystem_param);
    if (!record) return;
    const double wx = wind_param->get(0), wy = wind_param->get(1), wz = wind_param->get(2);
    // No engine state yet, or a NaN frame delta: no time has passed. (Moving
    // by NaN would lose every position until the particle's next birth.)
    const float frame_delta = engine_state ? engine_state->frame_delta : 0.0f;
    // A negative delta is kept, and moves the particles against the wind.
    const double dt = std::isnan(frame_delta) ? 0.0 : double(frame_delta);

    dyn_array<qel_particle>& particles = *record->particles;
    qel_particle* const live = particles.data;
    for (uint32_t i = 0; i < particles.count; ++i) {
        vector3& position = live[i].position;
        // The local array named particles does not hide the namespace here, since a name before ::
        // is looked up only among namespaces and types. With x = 1, wx = 2 and dt = 0.5, x becomes
        // 2.
        position.x = particles::add_scaled(position.x, wx, dt);
        position.y = particles::add_scaled(position.y, wy, dt);
        position.z = particles::add_scaled(position.z, wz, dt);
    }
    particlesystem_param->set(*record, 0);
}
