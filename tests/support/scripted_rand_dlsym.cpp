/*
 * Finds the runtime's rand() once through dlsym; without one, draws are 0.
 */
#include <dlfcn.h>

#include "scripted_rand_runtime.h"

int scripted_rand::runtime_rand() {
    using rand_fn = int (*)();
    static rand_fn real = reinterpret_cast<rand_fn>(dlsym(RTLD_NEXT, "rand"));
    return real ? real() : 0;
}
