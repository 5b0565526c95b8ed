/*
 * Rescales the particles of an incoming system at random. Each compute takes the record from the
 * input parameter, overwrites the sizes in the array that record points to, and then sets the same
 * record on the output. Without a usable record it stops early, with the output marked invalid.
 */
#include "size_noise.h"

#include "fountain_common.h"
#include "random.h"

namespace {

constexpr float default_strength = 1.0f;

// A draw is reduced to a factor 0, 0.0001, ..., 0.9999.
constexpr int factor_steps = 10000;
// Must stay 1 / factor_steps, or the factors no longer span 0 to just under 1.
constexpr double factor_unit = 0.0001;

}  // namespace

void qel_module_particle_size_noise::describe(qel_module_description& info) {
    info.module_path = "particlesystems;modifiers;size_noise";
    info.description_text = "Makes particles randomly differ in size.\n";
    info.input_spec = "in_particlesystem:particlesystem,strength:float?min=0";
    info.output_spec = particles::particlesystem_output_spec;
    info.component_kind = particles::particlesystem_kind;
}

void qel_module_particle_size_noise::declare_parameters(qel_param_list& in, qel_param_list& out) {
    declared = true;
    particles::declare_modified_system(in, out, in_particlesystem_param, particlesystem_param);
    strength_param = create_parameter_as<qel_param_float>(in, "strength");
    strength_param->set(default_strength, 0);
}

void qel_module_particle_size_noise::compute() {
    // The three parameter pointers are set together, so this one check covers strength_param too.
    if (!particlesystem_param) return;  // not declared
    const qel_particlesystem* record = particles::record_to_modify(in_particlesystem_param, particlesystem_param);
    if (!record) return;
    const double s = strength_param->get(0);  // not clamped: a negative strength gives negative sizes

    dyn_array<qel_particle>& particles = *record->particles;
    qel_particle* const live = particles.data;
    for (uint32_t i = 0; i < particles.count; ++i) {
        const double factor = qel_rand_fraction<double>(factor_steps, factor_unit);
        // With strength 2 and birth_size 0.1, a factor of 0.25 gives 0.25 * 2 * 0.1 = 0.05.
        live[i].size = float(factor * s * double(live[i].birth_size));
    }
    particlesystem_param->set(*record, 0);
}
