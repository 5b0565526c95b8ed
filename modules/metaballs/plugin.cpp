// The two exports of mesh.generators.blobs.
#include "factory.h"
#include "plugin_entry.h"

int get_num_modules() { return metaballs::module_count; }

qel_module* create_new_module(int index) { return metaballs::create_module(index); }
