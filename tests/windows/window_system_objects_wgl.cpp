// The WGL half of tests/render_target/window_system_objects.h. The
// window-system layer reaches WGL two ways, and both are pointed at the
// counters here, which pass every call on:
//   - the pixel-buffer and render-to-texture entry points through GLEW's
//     slots (__wglewCreatePbufferARB, ...), swapped for a count's lifetime;
//   - wglCreateContext, wglDeleteContext and wglMakeCurrent through this
//     program's import slots of opengl32.dll, redirected once for good (the
//     counters only count while a count runs).
#include "window_system_objects.h"

#include <windows.h>

#include <GL/glew.h>
#include <GL/wglew.h>

#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "import_redirect.h"

namespace {

struct live_wgl_objects {
    std::set<HPBUFFERARB> pbuffers;
    std::map<HDC, HPBUFFERARB> pbuffer_dcs;
    std::set<HGLRC> contexts;
    std::set<std::pair<HPBUFFERARB, int>> bound_images;
    int order_faults = 0;

    bool is_bound(HPBUFFERARB buffer) const {
        for (const auto& image : bound_images)
            if (image.first == buffer) return true;
        return false;
    }
};
live_wgl_objects* counting = nullptr;  // while a count runs

// The GLEW slots a count takes over: GLEW's name, the counter's.
#define QEL_COUNTED_ENTRY_POINTS(X)                 \
    X(CreatePbufferARB, create_pbuffer)             \
    X(DestroyPbufferARB, destroy_pbuffer)           \
    X(GetPbufferDCARB, get_pbuffer_dc)              \
    X(ReleasePbufferDCARB, release_pbuffer_dc)      \
    X(BindTexImageARB, bind_tex_image)              \
    X(ReleaseTexImageARB, release_tex_image)

// What the slots held before the count: the driver's entry points.
struct glew_entry_points {
#define QEL_DRIVER_ENTRY(glew_name, counter) decltype(__wglew##glew_name) counter;
    QEL_COUNTED_ENTRY_POINTS(QEL_DRIVER_ENTRY)
#undef QEL_DRIVER_ENTRY
};
glew_entry_points driver{};

HPBUFFERARB WINAPI counted_create_pbuffer(HDC dc, int format, int width, int height, const int* attributes) {
    const HPBUFFERARB made = driver.create_pbuffer(dc, format, width, height, attributes);
    if (made) counting->pbuffers.insert(made);
    return made;
}

BOOL WINAPI counted_destroy_pbuffer(HPBUFFERARB buffer) {
    for (const auto& taken : counting->pbuffer_dcs)
        if (taken.second == buffer) ++counting->order_faults;
    const BOOL destroyed = driver.destroy_pbuffer(buffer);
    if (destroyed) {
        counting->pbuffers.erase(buffer);
        // Destroying a buffer gives up the bindings of its images.
        for (auto it = counting->bound_images.begin(); it != counting->bound_images.end();)
            it = it->first == buffer ? counting->bound_images.erase(it) : std::next(it);
    }
    return destroyed;
}

HDC WINAPI counted_get_pbuffer_dc(HPBUFFERARB buffer) {
    const HDC dc = driver.get_pbuffer_dc(buffer);
    if (dc) counting->pbuffer_dcs[dc] = buffer;
    return dc;
}

int WINAPI counted_release_pbuffer_dc(HPBUFFERARB buffer, HDC dc) {
    const int released = driver.release_pbuffer_dc(buffer, dc);
    if (released) counting->pbuffer_dcs.erase(dc);
    return released;
}

BOOL WINAPI counted_bind_tex_image(HPBUFFERARB buffer, int which) {
    const BOOL bound = driver.bind_tex_image(buffer, which);
    if (bound) counting->bound_images.insert({buffer, which});
    return bound;
}

BOOL WINAPI counted_release_tex_image(HPBUFFERARB buffer, int which) {
    const BOOL released = driver.release_tex_image(buffer, which);
    if (released) counting->bound_images.erase({buffer, which});
    return released;
}

// opengl32.dll's own functions, behind the redirected import slots.
using create_context_fn = HGLRC(WINAPI*)(HDC);
using delete_context_fn = BOOL(WINAPI*)(HGLRC);
using make_current_fn = BOOL(WINAPI*)(HDC, HGLRC);
create_context_fn system_create_context = nullptr;
delete_context_fn system_delete_context = nullptr;
make_current_fn system_make_current = nullptr;

HGLRC WINAPI counted_create_context(HDC dc) {
    const HGLRC made = system_create_context(dc);
    if (counting && made) counting->contexts.insert(made);
    return made;
}

BOOL WINAPI counted_delete_context(HGLRC context) {
    const BOOL deleted = system_delete_context(context);
    if (counting && deleted) counting->contexts.erase(context);
    return deleted;
}

// Making a buffer's surface current is how a capture starts to draw into
// it: none of its images may be bound then.
BOOL WINAPI counted_make_current(HDC dc, HGLRC context) {
    if (counting) {
        const auto taken = counting->pbuffer_dcs.find(dc);
        if (taken != counting->pbuffer_dcs.end() && counting->is_bound(taken->second)) ++counting->order_faults;
    }
    return system_make_current(dc, context);
}

template <class F>
F opengl32_function(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("opengl32.dll"), name)));
}

void redirect_context_imports_once() {
    if (system_create_context) return;
    system_create_context = opengl32_function<create_context_fn>("wglCreateContext");
    system_delete_context = opengl32_function<delete_context_fn>("wglDeleteContext");
    system_make_current = opengl32_function<make_current_fn>("wglMakeCurrent");
    const std::vector<std::string> replaced =
        redirect_imports(GetModuleHandleA(nullptr), "opengl32.dll",
                         {{"wglCreateContext", reinterpret_cast<void*>(&counted_create_context)},
                          {"wglDeleteContext", reinterpret_cast<void*>(&counted_delete_context)},
                          {"wglMakeCurrent", reinterpret_cast<void*>(&counted_make_current)}});
    if (replaced.size() != 3) throw std::runtime_error("the program does not import the three WGL context calls");
}

}  // namespace

extern const bool binding_has_pbuffer_dcs_and_bound_images = true;

window_system_count::window_system_count() {
    redirect_context_imports_once();
    qel_glew_bind_once();  // GLEW's slots hold the driver's entry points from here
#define QEL_TAKE_SLOT(glew_name, counter)                                                              \
    driver.counter = __wglew##glew_name;                                                             \
    if (!driver.counter) throw std::runtime_error("the driver lacks wgl" #glew_name);
    QEL_COUNTED_ENTRY_POINTS(QEL_TAKE_SLOT)
#undef QEL_TAKE_SLOT
    counting = new live_wgl_objects;
#define QEL_COUNT_THROUGH(glew_name, counter) __wglew##glew_name = counted_##counter;
    QEL_COUNTED_ENTRY_POINTS(QEL_COUNT_THROUGH)
#undef QEL_COUNT_THROUGH
}

window_system_count::~window_system_count() {
#define QEL_GIVE_BACK(glew_name, counter) __wglew##glew_name = driver.counter;
    QEL_COUNTED_ENTRY_POINTS(QEL_GIVE_BACK)
#undef QEL_GIVE_BACK
    delete counting;
    counting = nullptr;
}

window_system_objects window_system_count::live() const {
    window_system_objects o;
    o.pbuffers = int(counting->pbuffers.size());
    o.pbuffer_dcs = int(counting->pbuffer_dcs.size());
    o.contexts = int(counting->contexts.size());
    o.bound_images = int(counting->bound_images.size());
    o.order_faults = counting->order_faults;
    return o;
}
