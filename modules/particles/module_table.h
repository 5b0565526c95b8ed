// The module table of particlesystems.generators.fountain. plugin.cpp
// forwards the two exported entry points here; tests call these directly.
#pragma once

#include "module.h"

// Index of each module, as the host passes it to create_new_module.
enum particles_index : int {
    particles_emitter = 0,     // qel_module_plugin, particlesystems;generators;fountain_emitter
    particles_wind = 1,        // qel_module_plugin_wind, particlesystems;modifiers;basic_wind_deformer
    particles_size_noise = 2,  // qel_module_particle_size_noise, particlesystems;modifiers;size_noise
    particles_module_count_value = 3,
};

int particles_module_count();

// A new module for `index`, or null for an index outside 0..2.
// Raises std::bad_alloc when the module cannot be allocated; nothing is
// left behind then.
qel_module* create_particles_module(int index);
