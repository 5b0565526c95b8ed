// The two exports of particlesystems.generators.fountain. Everything else
// stays hidden in the static library, so the tests run the same object code.
#include "module_table.h"
#include "plugin_entry.h"

int get_num_modules() { return particles_module_count(); }

qel_module* create_new_module(int index) { return create_particles_module(index); }
