// The modules of the built DLLs, for the behaviour suites on the Windows
// test build (QEL_MODULES_FROM_DLL): each suite's module table forwards here
// instead of to the library linked into the test (see tests/shapes/
// hosted_module.h).
//
// A DLL is loaded by its deliverable name from the build's plug-in folder
// through the host's loader the first time a suite asks for it, and its
// import of msvcrt.dll's rand() is redirected to the test's
// (tests/support/scripted_rand.h), so that scripted draws reach its modules
// as they reach the .so's through interposition on Linux. It stays loaded
// until the process ends. A DLL that cannot be loaded throws.
#pragma once

#include "module.h"

// get_num_modules() of <deliverable>.dll.
int dll_module_count(const char* deliverable);

// create_new_module(index) of <deliverable>.dll.
qel_module* create_dll_module(const char* deliverable, int index);
