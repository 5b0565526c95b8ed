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

#ifndef _WIN32
// Whether the X server offers pixel-buffer configurations with float
// colour, asked of GLX directly (glXChooseFBConfig), not through the layer.
bool server_has_float_pbuffer_configs();
#endif
