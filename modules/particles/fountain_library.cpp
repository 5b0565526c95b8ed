#include "fountain_library.h"

#include "size_noise.h"
#include "spray_emitter.h"
#include "wind_deformer.h"

namespace {
enum fountain_module_index : int { emitter_index = 0, wind_index = 1, size_noise_index = 2, module_total = 3 };
}

int fountain_module_count() { return module_total; }

qel_module* create_fountain_module(int index) {
    switch (index) {
    case emitter_index: return new qel_module_plugin;
    case wind_index: return new qel_module_plugin_wind;
    case size_noise_index: return new qel_module_particle_size_noise;
    default: return nullptr;
    }
}
