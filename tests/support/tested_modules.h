// The module table a suite tests. On Linux that is its library's own table,
// linked into the test from the same static library as the plug-in; the
// Windows test build (QEL_MODULES_FROM_DLL) runs the same suites on the
// built DLL instead, through its two entry points (tests/windows/
// dll_modules.h), so that what they prove holds for the shipped DLL.
//
// A suite names its library once:
//   inline constexpr char shapes_library[] = "mesh.generators.shapes";
//   using shapes_table = tested_modules<shapes_library, mesh_shapes_module_count, create_mesh_shapes_module>;
//   using hosted_module = hosted_rig<shapes_table::create>;
#pragma once

#include "module.h"

#ifdef QEL_MODULES_FROM_DLL
#include "dll_modules.h"
#endif

template <const char* deliverable, int (*linked_count)(), qel_module* (*linked_create)(int)>
struct tested_modules {
    static int count() {
#ifdef QEL_MODULES_FROM_DLL
        return dll_module_count(deliverable);
#else
        return linked_count();
#endif
    }
    static qel_module* create(int index) {
#ifdef QEL_MODULES_FROM_DLL
        return create_dll_module(deliverable, index);
#else
        return linked_create(index);
#endif
    }
};
