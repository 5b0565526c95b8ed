/*
 * Allocates the library's one module, a new object on each call.
 */
#include "factory.h"

#include "metaballs_module.h"

namespace metaballs {

qel_module* create_module(int index) {
    if (index != 0) return nullptr;
    return new qel_module_metaballs;
}

}  // namespace metaballs
