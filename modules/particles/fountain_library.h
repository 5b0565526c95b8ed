// The module table of particlesystems.generators.fountain. plugin.cpp
// forwards the two exported entry points here; tests call these directly.
#pragma once

#include "module.h"

// Index of each module, as the host passes it to create_new_module.
enum fountain_index : int {
    fountain_emitter = 0,      // qel_module_plugin, particlesystems;generators;fountain_emitter
    fountain_wind = 1,         // qel_module_plugin_wind, particlesystems;modifiers;basic_wind_deformer
    fountain_size_noise = 2,   // qel_module_particle_size_noise, particlesystems;modifiers;size_noise
    fountain_module_count_value = 3,
};

int fountain_module_count();

// A new module for `index`, or null for an index outside 0..2. Allocation
// failure raises std::bad_alloc.
qel_module* create_fountain_module(int index);
