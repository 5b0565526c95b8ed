// The project's one GLX code path: what both the host's offscreen context
// and the render target's GLX backend know about GLX 1.3 and X.
//
// - X reports a refused request asynchronously, to an error handler whose
//   default ends the process. Every request here that the server may refuse
//   runs under an x_error_trap, so a refusal becomes a failed call.
// - Configuration choice keeps only configurations that are safe to draw
//   with: Mesa's software path copies a single-buffered rendering into an X
//   drawable of the visual's depth, and a colour buffer deeper than that
//   visual (8 bits of alpha on a 24-bit visual) raises BadMatch at the first
//   draw, long after any trap has gone. Double-buffered configurations and
//   those whose buffer fits their visual draw fine.
// - The GLX 1.3 entry points are called directly (libGLX), never through
//   GLEW, whose pointers stay null until glewInit ran in a current context.
#pragma once

// GLEW must come before any other GL header.
#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <functional>

namespace window_gl::glx {

// Records X errors instead of ending the process, from construction to
// destruction; XSync makes sure that errors of earlier requests have arrived.
class x_error_trap {
public:
    explicit x_error_trap(Display* display);
    ~x_error_trap();
    x_error_trap(const x_error_trap&) = delete;
    x_error_trap& operator=(const x_error_trap&) = delete;
    // Whether any request since construction was refused.
    bool failed();

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

// GLX 1.3 or later on this display.
bool has_glx_1_3(Display* display);

int config_attribute(Display* display, GLXFBConfig config, int attribute);

// Whether drawing with `config` is free of the BadMatch described above.
bool is_safe_to_draw(Display* display, GLXFBConfig config);

// The first configuration, in GLX's order of preference, that matches
// `attributes` (a GLX list ended by None), is safe to draw with and passes
// `accept` (when given); nullptr when there is none.
GLXFBConfig choose_config(Display* display, const int* attributes,
                          const std::function<bool(GLXFBConfig)>& accept = nullptr);

// The configuration with this GLX_FBCONFIG_ID on the default screen, or nullptr.
GLXFBConfig config_by_id(Display* display, int id);

// A pixel buffer with preserved contents; 0 when the server refuses it.
GLXPbuffer create_pbuffer(Display* display, GLXFBConfig config, int width, int height, bool largest);

// An X pixmap of the configuration's visual depth with a GLX pixmap on it;
// both 0 when the server refuses either.
struct pixmap_surface {
    Pixmap x_pixmap = 0;
    GLXPixmap glx_pixmap = 0;
};
pixmap_surface create_pixmap_surface(Display* display, GLXFBConfig config, int width, int height);
void destroy_pixmap_surface(Display* display, const pixmap_surface& surface);

// A direct legacy-profile context sharing texture names with `share`
// (may be nullptr); nullptr when GLX or the server refuses.
GLXContext create_context(Display* display, GLXFBConfig config, GLXContext share);

// glXMakeContextCurrent under a trap: false when refused. With a null
// context, draw and read must be None: afterwards no context is current.
bool make_current(Display* display, GLXDrawable draw, GLXDrawable read, GLXContext context);

// Releases a context (making none current first when it is current) and a
// pixel buffer, under a trap: a refused last flush must not end the process.
void destroy_context(Display* display, GLXContext context);
void destroy_pbuffer(Display* display, GLXPbuffer pbuffer);

}  // namespace window_gl::glx
