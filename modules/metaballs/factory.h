// The library's module factory; plugin.cpp forwards the two exports here.
#pragma once

#include "module.h"

namespace metaballs {

// Number of module classes in mesh.generators.blobs.
constexpr int module_count = 1;

// A new qel_module_metaballs for index 0; null for any other index.
qel_module* create_module(int index);

}  // namespace metaballs
