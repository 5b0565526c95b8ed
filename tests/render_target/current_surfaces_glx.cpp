#include "current_surfaces.h"

#include <GL/glx.h>

current_surfaces current_surfaces_now() {
    return {reinterpret_cast<uintptr_t>(glXGetCurrentContext()), uintptr_t(glXGetCurrentDrawable()),
            uintptr_t(glXGetCurrentReadDrawable())};
}
