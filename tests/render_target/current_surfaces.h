// The calling thread's current context and surfaces as the platform's own
// binding reports them, apart from the window-system layer under test:
// glXGetCurrentContext / glXGetCurrentDrawable / glXGetCurrentReadDrawable
// (current_surfaces_glx.cpp), or wglGetCurrentContext / wglGetCurrentDC for
// both surfaces in the Windows build (tests/windows).
#pragma once

#include <cstdint>

struct current_surfaces {
    uintptr_t context;
    uintptr_t draw;
    uintptr_t read;
};

current_surfaces current_surfaces_now();
