// The module table of mesh.generators.shapes. plugin.cpp forwards the two
// exported entry points here; tests call these directly.
#pragma once

#include "module.h"

// Index of each module, as the host passes it to create_new_module.
enum mesh_shapes_index : int {
    mesh_shapes_needle = 0,
    mesh_shapes_random_points = 1,
    mesh_shapes_rays = 2,
    mesh_shapes_disc = 3,
    mesh_shapes_module_count_value = 4,
};

int mesh_shapes_module_count();

// A new module for `index`, or null for an index outside 0..3.
// Raises std::bad_alloc when the module or its mesh record cannot be
// allocated; nothing is left behind then.
qel_module* create_mesh_shapes_module(int index);
