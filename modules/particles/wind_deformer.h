// The wind deformer: pushes every particle of an incoming particle system
// along the wind vector, by wind * frame delta per frame, in place in the
// emitter's own particles, and passes the same record on. The displacement
// stays in the positions, so over a particle's life it drifts as if the wind
// were added to its speed, until its next birth puts it back at the emitter.
#pragma once

#include "module.h"
#include "parameter.h"

class qel_module_plugin_wind : public qel_module {
public:
    void describe(qel_module_description& info) override;
    void declare_parameters(qel_param_list& in, qel_param_list& out) override;
    void compute() override;

    qel_param_particlesystem* in_particlesystem_param = nullptr;
    qel_param_float3* wind_param = nullptr;
    qel_param_particlesystem* particlesystem_param = nullptr;
};
