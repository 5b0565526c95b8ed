/*
 * Reports the module count and turns an index into a freshly allocated module, unshared between
 * calls.
 */
#include "module_table.h"

#include "metaballs_module.h"

int metaballs_module_count() { return metaballs_module_count_value; }

qel_module* create_metaballs_module(int index) {
    switch (index) {
    case metaballs_surface: return new qel_module_metaballs;
    default: return nullptr;
    }
}
