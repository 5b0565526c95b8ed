/*
 * Maps indices 0 to 2 to a newly allocated emitter, wind or size-noise module and any other index,
 * negative ones included, to null.
 */
#include "fountain_library.h"

#include "size_noise.h"
#include "spray_emitter.h"
#include "wind_deformer.h"

int fountain_module_count() { return fountain_module_count_value; }

qel_module* create_fountain_module(int index) {
    switch (index) {
    case fountain_emitter: return new qel_module_plugin;
    case fountain_wind: return new qel_module_plugin_wind;
    case fountain_size_noise: return new qel_module_particle_size_noise;
    default: return nullptr;
    }
}
