// WGL has one current device context for drawing and reading.
#include "current_surfaces.h"

#include <windows.h>

current_surfaces current_surfaces_now() {
    const uintptr_t dc = reinterpret_cast<uintptr_t>(wglGetCurrentDC());
    return {reinterpret_cast<uintptr_t>(wglGetCurrentContext()), dc, dc};
}
