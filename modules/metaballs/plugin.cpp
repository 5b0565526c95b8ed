// The two exports of mesh.generators.blobs; everything else stays hidden.
#include "factory.h"
#include "plugin_entry.h"

int get_num_modules() { return metaballs_module_count(); }

qel_module* create_new_module(int index) { return create_metaballs_module(index); }
