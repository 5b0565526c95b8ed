#include "spray_emitter.h"

#include <cmath>

#include "fountain_common.h"
#include "number.h"
#include "random.h"

namespace {

// Defaults given in declare_parameters.
constexpr float default_speed = 1.0f;
constexpr float default_color = 1.0f;
constexpr float default_num_particles = 100.0f;
constexpr float default_size_base = 0.1f;
constexpr float default_size_random_weight = 0.01f;
constexpr float default_lifetime_base = 2.0f;
constexpr float default_lifetime_random_weight = 1.0f;

// A reset parks particles with ages spread over [0, parked_age_span) and this
// lifetime, so that they reach it one after another.
constexpr double parked_age_span = 2.0;
constexpr float parked_lifetime = 2.0f;

// Draws are reduced to one of 0, 0.001, ..., 0.999.
constexpr int unit_draw_steps = 1000;

double unit_draw() { return double(qel_rand_quantised(unit_draw_steps)) / double(unit_draw_steps); }

// centre + width * u - width / 2, formed in double: spread evenly over
// [centre - width/2, centre + width/2).
float spread_around(float centre, float width) {
    const double u = unit_draw();
    return float(double(centre) + double(width) * u - 0.5 * double(width));
}

// width * u - width / 2, formed in double: spread evenly over [-width/2, width/2).
float centred_on_zero(float width) {
    const double u = unit_draw();
    return float(double(width) * u - 0.5 * double(width));
}

void give_birth(qel_particle& p, const particles::emission_settings& s) {
    // The draws are made in exactly this order: size, speed x, y, z, random
    // vector x, y, z, lifetime.
    const float size = spread_around(s.size_base, s.size_random_weight);
    p.birth_size = size;
    p.size = size;
    p.color = s.color;
    p.speed.x = centred_on_zero(s.speed_x);
    p.speed.y = centred_on_zero(s.speed_y);
    p.speed.z = centred_on_zero(s.speed_z);
    p.random_vector.x = float(2.0 * unit_draw() - 1.0);
    p.random_vector.y = float(2.0 * unit_draw() - 1.0);
    p.random_vector.z = float(2.0 * unit_draw() - 1.0);
    p.position = s.emitter_position;
    p.age = 0.0f;  // time beyond the old lifetime is dropped
    p.lifetime = spread_around(s.lifetime_base, s.lifetime_random_weight);
}

// One count beyond the int32 range; truncate_to_int32 gives 0 from here on.
constexpr float int32_range_end = 2147483648.0f;

}  // namespace

namespace particles {

void park_particle(qel_particle& p) {
    p.color = color4(1.0, 1.0, 1.0, 1.0);
    p.size = 0.0f;
    p.position = vector3();
    p.speed = vector3();
    p.age = float(parked_age_span * unit_draw());
    p.lifetime = parked_lifetime;
}

void advance_particle(qel_particle& p, float dt, const emission_settings& settings) {
    p.age += dt;  // a float sum of two floats: the same as rounding it from double
    if (!(p.age <= p.lifetime)) give_birth(p, settings);
    p.position.x = add_scaled(p.position.x, p.speed.x, dt);
    p.position.y = add_scaled(p.position.y, p.speed.y, dt);
    p.position.z = add_scaled(p.position.z, p.speed.z, dt);
}

uint32_t reset_iterations(float v) {
    if (!(v > 0.0f) || !(v < int32_range_end)) return 0;
    return uint32_t(std::ceil(v));
}

uint32_t step_particle_count(float v) {
    const int32_t whole = truncate_to_int32(v);
    return whole < 0 ? 0u : uint32_t(whole);
}

}  // namespace particles

void qel_module_plugin::describe(qel_module_description& info) {
    info.module_path = "particlesystems;generators;fountain_emitter";
    info.description_text = "";
    info.input_spec =
        "  num_particles:float,"
        "  spatial:complex{"
        "    emitter_position:float3,"
        "    speed:complex{"
        "      speed_x:float,"
        "      speed_y:float,"
        "      speed_z:float"
        "    },"
        "    size:complex{particle_size_base:float,particle_size_random_weight:float}"
        "  },"
        "  appearance:complex{"
        "    color:float4,"
        "    time:complex{particle_lifetime_base:float,particle_lifetime_random_weight:float}"
        "  }"
        "  ";
    info.output_spec = particles::particlesystem_output_spec;
    info.component_kind = particles::particlesystem_kind;
}

void qel_module_plugin::declare_parameters(qel_param_list& in, qel_param_list& out) {
    declared = true;

    particlesystem_param = create_parameter_as<qel_param_particlesystem>(out, "particlesystem");

    emitter_position_param = create_parameter_as<qel_param_float3>(in, "emitter_position");
    speed_x_param = create_parameter_as<qel_param_float>(in, "speed_x");
    speed_y_param = create_parameter_as<qel_param_float>(in, "speed_y");
    speed_z_param = create_parameter_as<qel_param_float>(in, "speed_z");
    speed_x_param->set(default_speed, 0);
    speed_y_param->set(default_speed, 0);
    speed_z_param->set(default_speed, 0);

    color_param = create_parameter_as<qel_param_float4>(in, "color");
    for (int c = 0; c < 4; ++c) color_param->set(default_color, c);

    num_particles_param = create_parameter_as<qel_param_float>(in, "num_particles");

    particle_size_base_param = create_parameter_as<qel_param_float>(in, "particle_size_base");
    particle_size_base_param->set(default_size_base, 0);
    particle_size_random_weight_param = create_parameter_as<qel_param_float>(in, "particle_size_random_weight");
    particle_size_random_weight_param->set(default_size_random_weight, 0);
    particle_lifetime_base_param = create_parameter_as<qel_param_float>(in, "particle_lifetime_base");
    particle_lifetime_base_param->set(default_lifetime_base, 0);
    particle_lifetime_random_weight_param =
        create_parameter_as<qel_param_float>(in, "particle_lifetime_random_weight");
    particle_lifetime_random_weight_param->set(default_lifetime_random_weight, 0);

    for (int c = 0; c < 3; ++c) emitter_position_param->set(0.0f, c);
    num_particles_param->set(default_num_particles, 0);

    system.timestamp = 0;
    if (system.particles)
        system.particles->clear();  // declared again: keep the array that earlier copies refer to
    else
        system.particles = new dyn_array<qel_particle>(particle_array_increment);

    particlesystem_param->set(system, 0);
    reset_pending = true;
}

void qel_module_plugin::compute() {
    if (!system.particles) return;  // not declared, or already released
    // A host that has not yet given an engine state has let no time pass.
    const float dt = engine_state ? engine_state->frame_delta : 0.0f;
    if (reset_pending || dt < 0.0f) {
        reset_particles();
        reset_pending = false;
        return;
    }
    // A NaN frame delta does not reset; it counts as a paused frame, since
    // ageing by NaN would leave every particle NaN and never born again.
    normal_step(std::isnan(dt) ? 0.0f : dt);
}

void qel_module_plugin::release_resources() {
    if (!system.particles) return;
    system.particles->clear();
    delete system.particles;
    system.particles = nullptr;
}

void qel_module_plugin::reset_particles() {
    dyn_array<qel_particle>& population = *system.particles;
    const uint32_t n = particles::reset_iterations(num_particles_param->get(0));
    population.at_run(0, n);  // as at(i) for every i, with one growth at most
    for (uint32_t i = 0; i < n; ++i) particles::park_particle(population.data[i]);
}

void qel_module_plugin::copy_inputs() {
    settings.emitter_position =
        vector3(emitter_position_param->get(0), emitter_position_param->get(1), emitter_position_param->get(2));
    settings.color = color4(color_param->get(0), color_param->get(1), color_param->get(2), color_param->get(3));
    settings.speed_x = speed_x_param->get(0);
    settings.speed_y = speed_y_param->get(0);
    settings.speed_z = speed_z_param->get(0);
    settings.size_base = particle_size_base_param->get(0);
    settings.size_random_weight = particle_size_random_weight_param->get(0);
    settings.lifetime_base = particle_lifetime_base_param->get(0);
    settings.lifetime_random_weight = particle_lifetime_random_weight_param->get(0);
}

void qel_module_plugin::normal_step(float dt) {
    copy_inputs();
    const uint32_t n = particles::step_particle_count(num_particles_param->get(0));
    particle_count = float(n);  // exact: a float count truncates to a float-representable whole

    dyn_array<qel_particle>& population = *system.particles;
    if (population.count > n) population.count = n;  // storage and the elements beyond stay
    population.at_run(0, n);  // as at(i) for every i, with one growth at most
    qel_particle* const live = population.data;
    for (uint32_t i = 0; i < n; ++i) particles::advance_particle(live[i], dt, settings);

    // Every live particle keeps the opacity it was born with. The emitter
    // this module follows would now set the alpha of the last live particle
    // to the fractional part of the particle count; that count is a whole
    // number, so the last particle would always be published fully
    // transparent, and a request for 100 particles would show 99. That write
    // is left out on purpose, so that every requested particle is seen.

    // The step counter wraps around instead of overflowing.
    system.timestamp = int32_t(uint32_t(system.timestamp) + 1u);
    particlesystem_param->set(system, 0);
}
