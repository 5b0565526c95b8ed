// The two exports of mesh.generators.triangle.
#include "plugin_entry.h"
#include "textured_quad.h"
#include "triangle.h"

QEL_PLUGIN_EXPORT int get_num_modules() { return 2; }

QEL_PLUGIN_EXPORT qel_module* create_new_module(int index) {
    // The cases must cover 0 to get_num_modules() - 1; other indices, such as 2, give null.
    switch (index) {
    case 0: return new triangle_module;
    case 1: return new textured_quad_module;
    default: return nullptr;
    }
}
