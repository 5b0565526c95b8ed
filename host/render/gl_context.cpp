/*
 * Opens an X display and builds an OpenGL context that draws without a window, into a pbuffer or,
 * failing that, a pixmap. The constructor goes from display to configuration, surface, context,
 * GLEW and finally the multisampled surface, each step needing the ones before it. release() takes
 * them down in reverse and serves both the destructor and a constructor that fails halfway. Frames
 * are drawn through the multisampled surface, and read_frame() resolves it before copying the
 * pixels out.
 */
#include "render/gl_context.h"

#include "glx.h"  // GLEW, GLX and Xlib, in the order GLEW needs

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "render/multisample_framebuffer.h"
#include "render/render_error.h"

namespace qel_host {

namespace glx = window_gl::glx;

// What the context owns on the X side. Null or zero marks a piece not made yet, which is how
// release() can clean up after a partial construction. drawable() prefers the pbuffer and
// otherwise gives the pixmap, so the rest of the code need not know which was made.
struct offscreen_gl_context::glx_objects {
    Display* display = nullptr;
    GLXFBConfig config = nullptr;
    GLXPbuffer pbuffer = 0;
    glx::pixmap_surface pixmap;
    GLXContext context = nullptr;
    std::unique_ptr<multisampled_surface> drawing;  // what frames are drawn through
    GLXDrawable drawable() const { return pbuffer ? GLXDrawable(pbuffer) : GLXDrawable(pixmap.glx_pixmap); }
};

namespace {

// An 8-bit-per-channel configuration whose colour buffer is exactly as deep
// as the screen, so that everything drawn lands on a drawable of the screen's
// depth. Destination alpha is not needed: blending here uses the source's
// alpha only.
GLXFBConfig choose_config(Display* display, int drawable_bit) {
    const int attributes[] = {
        GLX_DRAWABLE_TYPE, drawable_bit,
        GLX_RENDER_TYPE, GLX_RGBA_BIT,
        GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
        GLX_DEPTH_SIZE, 24,
        GLX_DOUBLEBUFFER, False,
        None,
    };
    const int screen_depth = DefaultDepth(display, DefaultScreen(display));
    // GLX takes the sizes in the list as minimums, so exact values have to be checked here: 10-bit
    // channels would pass the list. The buffer size counts alpha as well, so on a 24-bit screen a
    // configuration with 8 bits of alpha, 32 in all, is turned down.
    return glx::choose_config(display, attributes, [&](GLXFBConfig config) {
        for (const int channel : {GLX_RED_SIZE, GLX_GREEN_SIZE, GLX_BLUE_SIZE})
            if (glx::config_attribute(display, config, channel) != 8) return false;
        return glx::config_attribute(display, config, GLX_BUFFER_SIZE) == screen_depth;
    });
}

// A busy X server (a test run opening many contexts at once on a loaded
// machine) may refuse a connection now and then; a display that really is
// not there still fails, after about a second of retries.
Display* open_display() {
    constexpr int retries = 5;
    auto wait = std::chrono::milliseconds(40);
    // Six attempts with five waits between them, each twice the last: 40, 80, 160, 320 and 640 ms,
    // 1240 ms in total.
    for (int attempt = 0;; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) return display;
        if (attempt == retries) return nullptr;
        std::this_thread::sleep_for(wait);
        wait *= 2;
    }
}

}  // namespace

// Needs a current context, as GLEW looks up the OpenGL functions through it; calls to those
// functions must come after this.
void initialise_glew_for_current_context() {
    const GLenum status = glewInit();
    if (status != GLEW_OK) {
        throw render_error(std::string("cannot initialise GLEW: ") +
                           reinterpret_cast<const char*>(glewGetErrorString(status)));
    }
}

offscreen_gl_context::offscreen_gl_context(int width, int height, const offscreen_options& options)
    : width_(width), height_(height) {
    if (width <= 0 || height <= 0)
        throw render_error("image size must be positive (got " + std::to_string(width) + "x" +
                           std::to_string(height) + ")");
    if (options.samples < 1)
        throw render_error("the sample count must be 1 or more (got " + std::to_string(options.samples) + ")");
    const char* display_name = std::getenv("DISPLAY");
    if (!display_name || !*display_name) throw render_error("no X display: run under xvfb-run or set DISPLAY");

    // A constructor that throws does not get its destructor run, so the handler below has to
    // release what was made so far.
    glx_ = new glx_objects;
    try {
        glx_->display = open_display();
        if (!glx_->display) {
            throw render_error(std::string("cannot open X display '") + display_name +
                               "': run under xvfb-run or set DISPLAY to a running X server");
        }
        Display* display = glx_->display;
        if (!glx::has_glx_1_3(display))
            throw render_error("the X display offers no GLX 1.3 (needed for offscreen drawing)");

        if (options.allow_pbuffer) {
            // Not fatal when it fails: a missing configuration and a refused pbuffer both leave
            // pbuffer at 0 and lead to the pixmap.
            glx_->config = choose_config(display, GLX_PBUFFER_BIT);
            if (glx_->config) glx_->pbuffer = glx::create_pbuffer(display, glx_->config, width, height, false);
        }
        if (glx_->pbuffer) {
            surface_ = offscreen_surface::pbuffer;
        } else {
            surface_ = offscreen_surface::pixmap;
            // Chosen afresh, since a configuration that supports pbuffers need not support
            // pixmaps. The context below is created from this same configuration, to match its
            // drawable.
            glx_->config = choose_config(display, GLX_PIXMAP_BIT);
            if (!glx_->config)
                throw render_error(
                    "the X display offers no 8-bit RGB configuration with a depth buffer for offscreen drawing");
            glx_->pixmap = glx::create_pixmap_surface(display, glx_->config, width, height);
            if (!glx_->pixmap.glx_pixmap)
                throw render_error("the X display refused an offscreen surface of " + std::to_string(width) + "x" +
                                   std::to_string(height));
        }

        glx_->context = glx::create_context(display, glx_->config, nullptr);
        if (!glx_->context) throw render_error("cannot create an OpenGL context on the X display");
        // The order matters from here: glGetString() needs a current context, and the multisampled
        // surface comes last because its OpenGL calls need GLEW's function pointers.
        make_current();
        initialise_glew_for_current_context();
        const GLubyte* name = glGetString(GL_RENDERER);
        // glGetString() may return null on an error, which a std::string must not be built from.
        renderer_ = name ? reinterpret_cast<const char*>(name) : "unknown";
        glx_->drawing = std::make_unique<multisampled_surface>(width, height, options.samples);
    } catch (...) {
        release();
        throw;
    }
}

offscreen_gl_context::~offscreen_gl_context() { release(); }

int offscreen_gl_context::samples() const { return glx_->drawing->samples(); }

// Resolves the samples first, so that the read sees the finished frame, then binds the drawing
// surface again for the next one. The context must be current.
void offscreen_gl_context::read_frame(rgba_image& into) {
    glx_->drawing->resolve();
    read_framebuffer(width_, height_, into);
    glx_->drawing->bind();
}

void offscreen_gl_context::make_current() {
    if (!glx::make_current(glx_->display, glx_->drawable(), glx_->drawable(), glx_->context))
        throw render_error("cannot make the offscreen OpenGL context current");
}

void offscreen_gl_context::release() noexcept {
    // Already released, or never begun; this makes a second call harmless.
    if (!glx_) return;
    // The samples' names belong to this context: made current to delete them.
    if (glx_->drawing && glx_->drawing->samples() > 1)
        glx::make_current(glx_->display, glx_->drawable(), glx_->drawable(), glx_->context);
    // Before the context is destroyed, while its OpenGL objects can still be deleted.
    glx_->drawing.reset();
    // Without a display nothing below was ever created. The connection closes last because the
    // other calls go through it.
    if (Display* display = glx_->display) {
        if (glx_->context) glx::destroy_context(display, glx_->context);
        if (glx_->pbuffer) glx::destroy_pbuffer(display, glx_->pbuffer);
        glx::destroy_pixmap_surface(display, glx_->pixmap);
        XCloseDisplay(display);
    }
    delete glx_;
    glx_ = nullptr;
}

}  // namespace qel_host
