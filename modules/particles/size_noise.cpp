#include "size_noise.h"

#include "particle_input.h"
#include "random.h"

namespace {

constexpr const char* size_noise_path = "particlesystems;modifiers;size_noise";
constexpr const char* size_noise_description = "Makes particles randomly differ in size.\n";
constexpr const char* size_noise_input_spec = "in_particlesystem:particlesystem,strength:float?min=0";
constexpr const char* particlesystem_output_spec = "particlesystem:particlesystem";
constexpr const char* particlesystem_kind = "particlesystem";

constexpr float default_strength = 1.0f;

// A draw is reduced to a factor 0, 0.0001, ..., 0.9999.
constexpr int factor_steps = 10000;
constexpr double factor_unit = 0.0001;

}  // namespace

void qel_module_particle_size_noise::describe(qel_module_description& info) {
    info.module_path = size_noise_path;
    info.description_text = size_noise_description;
    info.input_spec = size_noise_input_spec;
    info.output_spec = particlesystem_output_spec;
    info.component_kind = particlesystem_kind;
}

void qel_module_particle_size_noise::declare_parameters(qel_param_list& in, qel_param_list& out) {
    declared = true;
    in_particlesystem = create_parameter_as<qel_param_particlesystem>(in, "in_particlesystem");
    particlesystem_out = create_parameter_as<qel_param_particlesystem>(out, "particlesystem");
    strength = create_parameter_as<qel_param_float>(in, "strength");
    strength->set(default_strength, 0);
}

void qel_module_particle_size_noise::compute() {
    if (!particlesystem_out) return;  // not declared
    const qel_particlesystem* record = fountain::incoming_record(in_particlesystem);
    if (!record) {
        particlesystem_out->valid = false;
        return;
    }
    const double s = strength->get(0);  // not clamped: a negative strength gives negative sizes

    dyn_array<qel_particle>& particles = *record->particles;
    qel_particle* const live = particles.data;
    for (uint32_t i = 0; i < particles.count; ++i) {
        const double factor = double(qel_rand15() % factor_steps) * factor_unit;
        live[i].size = float(factor * s * double(live[i].birth_size));
    }
    particlesystem_out->set(*record, 0);
}
