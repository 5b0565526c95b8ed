// The module table of particlesystems.generators.fountain.
//
//   index  class                            identifier
//   0      qel_module_plugin                particlesystems;generators;fountain_emitter
//   1      qel_module_plugin_wind           particlesystems;modifiers;basic_wind_deformer
//   2      qel_module_particle_size_noise   particlesystems;modifiers;size_noise
#pragma once

#include "module.h"

int fountain_module_count();

// A new module of the class at `index`, or null for an index outside the
// table. Allocation failure raises std::bad_alloc.
qel_module* create_fountain_module(int index);
