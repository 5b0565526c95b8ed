// A full life of each module with inputs that change every frame, including
// hostile ones. Run under AddressSanitizer and LeakSanitizer, it proves that
// nothing is read out of bounds, freed twice or left behind.
#include <gtest/gtest.h>

#include <limits>

#include "module_rig.h"
#include "scripted_rand.h"

namespace {

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

TEST(ParticleLifecycle, ManyFramesWithChangingInputsEndClean) {
    const float counts[] = {100, 0, 350, 37.5f, -1, nan_value, 640, 5, infinity, 1e30f, 99.9f, 420};
    const float deltas[] = {1.0f / 60, 0, -0.1f, nan_value, 0.5f, 10, 1.0f / 30, -infinity, infinity};
    const float strengths[] = {1, 0, -2, 5, nan_value};

    module_rig emitter(emitter_module), wind(wind_module), noise(size_noise_module);
    for (int frame = 0; frame < 240; ++frame) {
        const float dt = deltas[frame % 9];
        emitter.engine.frame_delta = wind.engine.frame_delta = noise.engine.frame_delta = dt;
        emitter.set_float("num_particles", counts[frame % 12]);
        emitter.set_float("particle_lifetime_base", frame % 7 == 3 ? nan_value : 0.5f + 0.1f * (frame % 5));
        emitter.set_float("speed_y", float(frame % 4) - 1.5f);
        emitter.set_float3("emitter_position", float(frame), 0.0f, -float(frame));
        wind.set_float3("wind", 0.1f * float(frame % 3), 1.0f, dt);
        noise.set_float("strength", strengths[frame % 5]);

        emitter.module->compute();
        wind.feed_from(emitter);
        if (frame % 11 == 5) wind.input<qel_param_particlesystem>("in_particlesystem")->valid = false;
        wind.module->compute();
        if (wind.ps_out()->valid)
            noise.feed_from(wind);
        else
            noise.input<qel_param_particlesystem>("in_particlesystem")->valid = false;
        noise.module->compute();
    }
    qel_module_description d;
    for (module_rig* m : {&emitter, &wind, &noise}) m->module->describe(d);
    // The rigs release, destroy the modules and their parameters here.
}

}  // namespace
