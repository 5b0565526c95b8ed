// The module table of mesh.generators.blobs. plugin.cpp forwards the two
// exported entry points here; tests call these directly.
#pragma once

#include "module.h"

// Index of each module, as the host passes it to create_new_module.
enum metaballs_index : int {
    metaballs_surface = 0,  // qel_module_metaballs, mesh;solid;metaballs
    metaballs_module_count_value = 1,
};

int metaballs_module_count();

// A new module for `index`, or null for an index outside 0..0.
// Raises std::bad_alloc when the module, its mesh record or its field
// cannot be allocated; nothing is left behind then.
qel_module* create_metaballs_module(int index);
