/*
 * Asks GLX directly for the calling thread's current context and surfaces, and whether its display
 * offers float pixel buffers.
 */
#include "current_surfaces.h"

#include <GL/glx.h>
#include <GL/glxext.h>

bool server_has_float_pbuffer_configs() {
    Display* display = glXGetCurrentDisplay();
    if (!display) return false;
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_FLOAT_BIT_ARB, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    // Only the count is needed; the returned array is the caller's to free.
    if (configs) XFree(configs);
    return count > 0;
}

current_surfaces current_surfaces_now() {
    return {reinterpret_cast<uintptr_t>(glXGetCurrentContext()), uintptr_t(glXGetCurrentDrawable()),
            uintptr_t(glXGetCurrentReadDrawable())};
}
