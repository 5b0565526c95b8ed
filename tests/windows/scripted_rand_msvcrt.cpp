// The runtime rand() behind the test's rand() on Windows: msvcrt.dll's, the
// one the DLLs import. The test executable's own calls reach the test's
// rand() through the linker (its definition wins over the import library's);
// a DLL's reach it once its import slot is redirected (dll_modules.cpp).
#include <windows.h>

#include "scripted_rand_runtime.h"

int scripted_rand::runtime_rand() {
    using rand_fn = int (*)();
    static rand_fn real =
        reinterpret_cast<rand_fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "rand")));
    return real ? real() : 0;
}
