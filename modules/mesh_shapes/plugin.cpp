// The two exports of mesh.generators.shapes; everything else stays hidden.
#include "mesh_shapes.h"
#include "plugin_entry.h"

int get_num_modules() { return mesh_shapes_module_count(); }

qel_module* create_new_module(int index) { return create_mesh_shapes_module(index); }
