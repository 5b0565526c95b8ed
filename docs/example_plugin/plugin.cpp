// The two exports of mesh.generators.triangle.
#include "plugin_entry.h"
#include "triangle.h"

QEL_PLUGIN_EXPORT int get_num_modules() { return 1; }

QEL_PLUGIN_EXPORT qel_module* create_new_module(int index) {
    return index == 0 ? new triangle_module : nullptr;
}
