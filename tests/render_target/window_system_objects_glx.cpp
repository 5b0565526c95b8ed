// The GLX half of window_system_objects.h: the four GLX calls that make and
// free pixel buffers and contexts, defined here so that the window-system
// layer linked into this program calls these, each passing the call on to
// the GLX library's own.
#include "window_system_objects.h"

#include <dlfcn.h>

#include <GL/glx.h>

#include <set>

namespace {

struct live_glx_objects {
    std::set<GLXPbuffer> pbuffers;
    std::set<GLXContext> contexts;
};
live_glx_objects* counting = nullptr;  // while a count runs

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern const bool binding_has_pbuffer_dcs_and_bound_images = false;

window_system_count::window_system_count() { counting = new live_glx_objects; }

window_system_count::~window_system_count() {
    delete counting;
    counting = nullptr;
}

window_system_objects window_system_count::live() const {
    window_system_objects o;
    o.pbuffers = int(counting->pbuffers.size());
    o.contexts = int(counting->contexts.size());
    return o;
}

extern "C" {

GLXPbuffer glXCreatePbuffer(Display* display, GLXFBConfig config, const int* attributes) {
    static const auto create = real<GLXPbuffer (*)(Display*, GLXFBConfig, const int*)>("glXCreatePbuffer");
    const GLXPbuffer made = create(display, config, attributes);
    if (counting && made) counting->pbuffers.insert(made);
    return made;
}

void glXDestroyPbuffer(Display* display, GLXPbuffer pbuffer) {
    static const auto destroy = real<void (*)(Display*, GLXPbuffer)>("glXDestroyPbuffer");
    if (counting) counting->pbuffers.erase(pbuffer);
    destroy(display, pbuffer);
}

GLXContext glXCreateNewContext(Display* display, GLXFBConfig config, int render_type, GLXContext share, Bool direct) {
    static const auto create =
        real<GLXContext (*)(Display*, GLXFBConfig, int, GLXContext, Bool)>("glXCreateNewContext");
    const GLXContext made = create(display, config, render_type, share, direct);
    if (counting && made) counting->contexts.insert(made);
    return made;
}

void glXDestroyContext(Display* display, GLXContext context) {
    static const auto destroy = real<void (*)(Display*, GLXContext)>("glXDestroyContext");
    if (counting) counting->contexts.erase(context);
    destroy(display, context);
}

}  // extern "C"
