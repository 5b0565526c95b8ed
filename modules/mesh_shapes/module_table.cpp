/*
 * Turns an index into a newly allocated module through one switch. A module added to the enum also
 * needs a case here, or its index yields null.
 */
#include "module_table.h"

#include "disc.h"
#include "needle.h"
#include "random_points.h"
#include "rays.h"

int mesh_shapes_module_count() { return mesh_shapes_module_count_value; }

qel_module* create_mesh_shapes_module(int index) {
    switch (index) {
    case mesh_shapes_needle: return new qel_module_plugin;
    case mesh_shapes_random_points: return new qel_module_mesh_rand_points;
    case mesh_shapes_rays: return new qel_module_mesh_rays;
    case mesh_shapes_disc: return new qel_module_mesh_disc;
    default: return nullptr;
    }
}
