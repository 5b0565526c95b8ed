#include "render/gl_context.h"

// GLEW must come before any other GL header.
#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <sstream>

#include "render/render_error.h"

namespace qel_host {

struct offscreen_gl_context::glx_objects {
    Display* display = nullptr;
    GLXFBConfig config = nullptr;
    GLXPbuffer pbuffer = 0;
    Pixmap x_pixmap = 0;
    GLXPixmap glx_pixmap = 0;
    GLXContext context = nullptr;
    GLXDrawable drawable() const { return pbuffer ? GLXDrawable(pbuffer) : GLXDrawable(glx_pixmap); }
};

namespace {

// X reports a refused request asynchronously, through an error handler whose
// default ends the process. While a surface is being made, errors are
// recorded here instead, and XSync makes sure they have arrived.
int x_error_code = 0;
int record_x_error(Display*, XErrorEvent* event) {
    x_error_code = event->error_code;
    return 0;
}

class x_error_trap {
public:
    explicit x_error_trap(Display* display) : display_(display) {
        XSync(display_, False);
        x_error_code = 0;
        previous_ = XSetErrorHandler(record_x_error);
    }
    ~x_error_trap() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    bool failed() {
        XSync(display_, False);
        return x_error_code != 0;
    }

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

// An 8-bit-per-channel configuration whose colour buffer is exactly as deep
// as the screen. Mesa's software path copies the rendering into an X drawable
// of the screen's depth (also when a context is released); a 32-bit colour
// buffer on a 24-bit screen makes that copy fail with BadMatch. Destination
// alpha is not needed: blending here uses the source's alpha only.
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
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    GLXFBConfig chosen = nullptr;
    for (int i = 0; configs && i < count && !chosen; ++i) {
        int red = 0, green = 0, blue = 0, buffer = 0;
        glXGetFBConfigAttrib(display, configs[i], GLX_RED_SIZE, &red);
        glXGetFBConfigAttrib(display, configs[i], GLX_GREEN_SIZE, &green);
        glXGetFBConfigAttrib(display, configs[i], GLX_BLUE_SIZE, &blue);
        glXGetFBConfigAttrib(display, configs[i], GLX_BUFFER_SIZE, &buffer);
        if (red == 8 && green == 8 && blue == 8 && buffer == screen_depth) chosen = configs[i];
    }
    if (configs) XFree(configs);
    return chosen;
}

}  // namespace

void initialise_glew_for_current_context() {
    const GLenum status = glewInit();
    if (status != GLEW_OK) {
        throw render_error(std::string("cannot initialise GLEW: ") +
                           reinterpret_cast<const char*>(glewGetErrorString(status)));
    }
}

offscreen_gl_context::offscreen_gl_context(int width, int height, bool allow_pbuffer)
    : width_(width), height_(height) {
    if (width <= 0 || height <= 0) {
        std::ostringstream msg;
        msg << "image size must be positive (got " << width << "x" << height << ")";
        throw render_error(msg.str());
    }
    const char* display_name = std::getenv("DISPLAY");
    if (!display_name || !*display_name) throw render_error("no X display: run under xvfb-run or set DISPLAY");

    glx_ = new glx_objects;
    try {
        glx_->display = XOpenDisplay(nullptr);
        if (!glx_->display) {
            throw render_error(std::string("cannot open X display '") + display_name +
                               "': run under xvfb-run or set DISPLAY to a running X server");
        }
        Display* display = glx_->display;
        int major = 0, minor = 0;
        if (!glXQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 3))
            throw render_error("the X display offers no GLX 1.3 (needed for offscreen drawing)");

        if (allow_pbuffer) {
            glx_->config = choose_config(display, GLX_PBUFFER_BIT);
            if (glx_->config) {
                const int pbuffer_attributes[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height,
                                                  GLX_PRESERVED_CONTENTS, True, GLX_LARGEST_PBUFFER, False,
                                                  None};
                x_error_trap trap(display);
                glx_->pbuffer = glXCreatePbuffer(display, glx_->config, pbuffer_attributes);
                if (trap.failed()) glx_->pbuffer = 0;  // the server refused it
            }
        }
        if (glx_->pbuffer) {
            surface_ = offscreen_surface::pbuffer;
        } else {
            surface_ = offscreen_surface::pixmap;
            glx_->config = choose_config(display, GLX_PIXMAP_BIT);
            if (!glx_->config) throw render_error("the X display offers no 8-bit RGB configuration with a depth buffer for offscreen drawing");
            XVisualInfo* visual = glXGetVisualFromFBConfig(display, glx_->config);
            if (!visual) throw render_error("the X display has no visual for an offscreen pixmap");
            const unsigned depth = unsigned(visual->depth);
            XFree(visual);
            {
                // Handles the server refused must not be freed later.
                x_error_trap trap(display);
                glx_->x_pixmap =
                    XCreatePixmap(display, DefaultRootWindow(display), unsigned(width), unsigned(height), depth);
                if (trap.failed()) {
                    glx_->x_pixmap = 0;
                } else {
                    glx_->glx_pixmap = glXCreatePixmap(display, glx_->config, glx_->x_pixmap, nullptr);
                    if (trap.failed()) glx_->glx_pixmap = 0;
                }
            }
            if (!glx_->glx_pixmap) {
                std::ostringstream msg;
                msg << "the X display refused an offscreen surface of " << width << "x" << height;
                throw render_error(msg.str());
            }
        }

        glx_->context = glXCreateNewContext(display, glx_->config, GLX_RGBA_TYPE, nullptr, True);
        if (!glx_->context) throw render_error("cannot create an OpenGL context on the X display");
        make_current();
        initialise_glew_for_current_context();
        const GLubyte* name = glGetString(GL_RENDERER);
        renderer_ = name ? reinterpret_cast<const char*>(name) : "unknown";
    } catch (...) {
        release();
        throw;
    }
}

offscreen_gl_context::~offscreen_gl_context() { release(); }

void offscreen_gl_context::make_current() {
    if (!glXMakeContextCurrent(glx_->display, glx_->drawable(), glx_->drawable(), glx_->context))
        throw render_error("cannot make the offscreen OpenGL context current");
}

void offscreen_gl_context::release() noexcept {
    if (!glx_) return;
    if (Display* display = glx_->display) {
        x_error_trap trap(display);  // a failed last flush must not end the process
        if (glx_->context) {
            if (glXGetCurrentContext() == glx_->context) glXMakeContextCurrent(display, None, None, nullptr);
            glXDestroyContext(display, glx_->context);
        }
        if (glx_->pbuffer) glXDestroyPbuffer(display, glx_->pbuffer);
        if (glx_->glx_pixmap) glXDestroyPixmap(display, glx_->glx_pixmap);
        if (glx_->x_pixmap) XFreePixmap(display, glx_->x_pixmap);
    }
    if (glx_->display) XCloseDisplay(glx_->display);
    delete glx_;
    glx_ = nullptr;
}

}  // namespace qel_host
