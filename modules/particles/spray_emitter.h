// The spray emitter: the particle source of the fountain library.
//
// It keeps a population of "num_particles" particles. Each is born at the
// emitter position with a velocity drawn from a box of speeds centred on zero,
// a random size and a random lifetime, flies in a straight line, and is born
// again once its age passes its lifetime. The particles are published as the
// module's particle system record; modifiers change them in place.
//
// compute() takes one of two branches:
//   reset        (first compute after declaring, or a negative frame delta):
//                park every particle invisible at the origin with an age drawn
//                from [0, 2) and lifetime 2, so emission starts evenly; publish
//                nothing.
//   normal step  age, rebirth, motion; then timestamp + 1 and publish.
//
// Numbers: every sum and product is formed in double and stored as float.
// A unit draw is (rand15 mod 1000) / 1000.
#pragma once

#include <cstdint>

#include "module.h"
#include "parameter.h"
#include "particles.h"

namespace particles {

// The inputs a normal step copies once and uses for every particle.
struct emission_settings {
    vector3 emitter_position;
    color4 color;
    float speed_x = 0.0f, speed_y = 0.0f, speed_z = 0.0f;  // widths of the velocity box
    float size_base = 0.0f, size_random_weight = 0.0f;
    float lifetime_base = 0.0f, lifetime_random_weight = 0.0f;
};

// Where a reset leaves a particle; birth_size, second_color and random_vector
// keep what they held. Makes one draw (the age).
void park_particle(qel_particle& p);

// One particle's part of a normal step: age by dt, a new birth when it is
// past its lifetime (eight draws), then motion by dt * speed. A particle whose
// age or lifetime is NaN counts as past its lifetime, so that it recovers at
// its next birth instead of staying frozen for good.
void advance_particle(qel_particle& p, float dt, const emission_settings& settings);

// The number of reset iterations for the raw count v: the whole numbers i
// with i < v. NaN, values at or below 0 and values that fit no 32-bit count
// (the infinities, 1e30, anything from 2^31 on) give 0, as they do for the
// count of a normal step.
uint32_t reset_iterations(float v);

// The particle count of a normal step: v truncated toward zero, negative and
// unrepresentable values giving 0.
uint32_t step_particle_count(float v);

}  // namespace particles

class qel_module_plugin : public qel_module {
public:
    void describe(qel_module_description& info) override;
    void declare_parameters(qel_param_list& in, qel_param_list& out) override;
    void compute() override;
    void release_resources() override;

    // The published record; the module owns its particle array.
    qel_particlesystem system{0, nullptr};
    // Set by declare_parameters: the next compute resets instead of stepping.
    bool reset_pending = false;

    qel_param_particlesystem* particlesystem_param = nullptr;
    qel_param_float* num_particles_param = nullptr;
    qel_param_float3* emitter_position_param = nullptr;
    qel_param_float* speed_x_param = nullptr;
    qel_param_float* speed_y_param = nullptr;
    qel_param_float* speed_z_param = nullptr;
    qel_param_float* particle_size_base_param = nullptr;
    qel_param_float* particle_size_random_weight_param = nullptr;
    qel_param_float4* color_param = nullptr;
    qel_param_float* particle_lifetime_base_param = nullptr;
    qel_param_float* particle_lifetime_random_weight_param = nullptr;

    // Copies taken at the start of every normal step.
    particles::emission_settings settings;
    float particle_count = 0.0f;  // whole number of particles of the last step

private:
    void reset_particles();
    void normal_step(float dt);
    void copy_inputs();
};
