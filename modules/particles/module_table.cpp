/*
 * Pairs the module count with a switch that allocates one new module per call, so a new enum entry
 * also needs its own case.
 */
#include "module_table.h"

#include "size_noise.h"
#include "spray_emitter.h"
#include "wind_deformer.h"

int particles_module_count() { return particles_module_count_value; }

qel_module* create_particles_module(int index) {
    switch (index) {
    case particles_emitter: return new qel_module_plugin;
    case particles_wind: return new qel_module_plugin_wind;
    case particles_size_noise: return new qel_module_particle_size_noise;
    default: return nullptr;
    }
}
