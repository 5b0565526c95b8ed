// The size-noise modifier: gives every particle of an incoming particle
// system a fresh random size in [0, 0.9999 * strength * birth_size] each
// frame, in place in the emitter's own particles, and passes the same record
// on. Each size comes from birth_size, never from the previous size, so the
// noise does not accumulate. One draw per live particle per frame.
#pragma once

#include "module.h"
#include "parameter.h"

class qel_module_particle_size_noise : public qel_module {
public:
    void describe(qel_module_description& info) override;
    void declare_parameters(qel_param_list& in, qel_param_list& out) override;
    void compute() override;

    qel_param_particlesystem* in_particlesystem_param = nullptr;
    qel_param_particlesystem* particlesystem_param = nullptr;
    qel_param_float* strength_param = nullptr;
};
