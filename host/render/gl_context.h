// An offscreen OpenGL context for drawing frames without a window.
//
//   offscreen_gl_context gl(512, 512);   // current from here on
//   ... draw ...
//   gl.read_frame(frame);                // the frame's pixels, top row first
//
// It opens the X display named by $DISPLAY (Xvfb when headless), picks an
// RGBA8 configuration with a 24-bit depth buffer, and makes a legacy-profile
// context current on a GLX pixel buffer of the requested size. Servers that
// refuse pixel buffers get a GLX pixmap instead. GLEW is initialised once the
// context is current; the plug-ins rely on the host having done so.
//
// With more than one sample (offscreen_options::samples) every frame is
// drawn into a multisampled framebuffer (render/multisample_framebuffer.h),
// bound from construction on, and read_frame resolves it into the surface
// before reading; with one, nothing of that exists and frames are drawn and
// read exactly as on a context without the option.
//
// Every failure throws render_error with a line that says what to do, e.g.
// "no X display: run under xvfb-run or set DISPLAY".
#pragma once

#include <string>

#include "render/image.h"

namespace qel_host {

enum class offscreen_surface { pbuffer, pixmap };

struct offscreen_options {
    int samples = 1;            // samples per pixel; above GL_MAX_SAMPLES is refused
    bool allow_pbuffer = true;  // false goes straight to the pixmap surface (so the
                                // fallback can be exercised on a server that offers both)
};

class offscreen_gl_context {
public:
    offscreen_gl_context(int width, int height, const offscreen_options& options = {});
    ~offscreen_gl_context();
    offscreen_gl_context(const offscreen_gl_context&) = delete;
    offscreen_gl_context& operator=(const offscreen_gl_context&) = delete;

    offscreen_surface surface() const { return surface_; }
    // GL_RENDERER of the context, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
    const std::string& renderer() const { return renderer_; }

    // Samples per pixel of every frame: 1, or what the driver made of the
    // count asked for (it may round up).
    int samples() const;

    void make_current();
    // Resolves the samples (when there are several) and reads the whole
    // frame; the next frame is drawn multisampled again.
    void read_frame(rgba_image& into);

private:
    struct glx_objects;
    void release() noexcept;

    int width_;
    int height_;
    offscreen_surface surface_ = offscreen_surface::pbuffer;
    std::string renderer_;
    glx_objects* glx_ = nullptr;  // the surface, the context and the multisampled framebuffer
};

// Initialises GLEW for the context that is current now; throws render_error
// when it cannot.
void initialise_glew_for_current_context();

}  // namespace qel_host
