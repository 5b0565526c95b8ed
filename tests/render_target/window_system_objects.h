// The window-system objects alive as the platform's own binding sees them,
// counted below the window-system layer under test: every call that makes or
// frees one reaches a counter first, which passes it on.
//   GLX (window_system_objects_glx.cpp): glXCreatePbuffer, glXDestroyPbuffer,
//     glXCreateNewContext and glXDestroyContext, defined in the test program,
//     so that the layer's calls bind to them; the real ones come through
//     dlsym(RTLD_NEXT).
//   WGL (tests/windows/window_system_objects_wgl.cpp): GLEW's pixel-buffer
//     and render-to-texture entry points, and the program's own imports of
//     wglCreateContext, wglDeleteContext and wglMakeCurrent, pointed at the
//     counters.
// Only what is made while a count runs is counted, so the suite's own
// surface does not show.
//
//   window_system_count count;
//   ... make, capture and release a render target ...
//   EXPECT_EQ(count.live(), window_system_objects{});
#pragma once

#include <ostream>

struct window_system_objects {
    int pbuffers = 0;      // made and not destroyed
    int pbuffer_dcs = 0;   // device contexts of pixel buffers taken and not released (WGL)
    int contexts = 0;      // made and not destroyed
    int bound_images = 0;  // pixel-buffer images bound to a texture and not released (WGL)
    // Rules of the pixel-buffer extensions broken: a buffer destroyed while
    // its device context is still taken, or made current to be drawn into
    // while one of its images is bound to a texture.
    int order_faults = 0;

    bool operator==(const window_system_objects& o) const {
        return pbuffers == o.pbuffers && pbuffer_dcs == o.pbuffer_dcs && contexts == o.contexts &&
               bound_images == o.bound_images && order_faults == o.order_faults;
    }
};

inline std::ostream& operator<<(std::ostream& out, const window_system_objects& o) {
    return out << "{pbuffers " << o.pbuffers << ", pbuffer DCs " << o.pbuffer_dcs << ", contexts " << o.contexts
               << ", bound images " << o.bound_images << ", order faults " << o.order_faults << "}";
}

// Whether the binding has device contexts of pixel buffers and binds their
// images to textures (WGL); GLX draws into the buffer itself and copies
// its image, so those two counts stay 0 there.
extern const bool binding_has_pbuffer_dcs_and_bound_images;

// Counts from construction to destruction, starting from nothing; one at a
// time, on the thread that draws.
class window_system_count {
public:
    window_system_count();
    ~window_system_count();
    window_system_count(const window_system_count&) = delete;
    window_system_count& operator=(const window_system_count&) = delete;

    window_system_objects live() const;
};
