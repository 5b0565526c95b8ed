// An offscreen OpenGL context for drawing frames without a window.
//
//   offscreen_gl_context gl(512, 512);   // current from here on
//   ... draw ...
//   rgba_image frame = read_framebuffer(gl.width(), gl.height());
//
// It opens the X display named by $DISPLAY (Xvfb when headless), picks an
// RGBA8 configuration with a 24-bit depth buffer, and makes a legacy-profile
// context current on a GLX pixel buffer of the requested size. Servers that
// refuse pixel buffers get a GLX pixmap instead. GLEW is initialised once the
// context is current; the plug-ins rely on the host having done so.
//
// Every failure throws render_error with a line that says what to do, e.g.
// "no X display: run under xvfb-run or set DISPLAY".
#pragma once

#include <string>

namespace qel_host {

enum class offscreen_surface { pbuffer, pixmap };

class offscreen_gl_context {
public:
    // `allow_pbuffer` false goes straight to the pixmap surface (so the
    // fallback can be exercised on a server that offers both).
    offscreen_gl_context(int width, int height, bool allow_pbuffer = true);
    ~offscreen_gl_context();
    offscreen_gl_context(const offscreen_gl_context&) = delete;
    offscreen_gl_context& operator=(const offscreen_gl_context&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    offscreen_surface surface() const { return surface_; }
    // GL_RENDERER of the context, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
    const std::string& renderer() const { return renderer_; }

    void make_current();

private:
    struct glx_objects;
    void release() noexcept;

    int width_;
    int height_;
    offscreen_surface surface_ = offscreen_surface::pbuffer;
    std::string renderer_;
    glx_objects* glx_ = nullptr;
};

// Initialises GLEW for the context that is current now; throws render_error
// when it cannot.
void initialise_glew_for_current_context();

}  // namespace qel_host
