/*
 * Makes and frees GLX pixel buffers, pixmap surfaces and contexts, turning X errors, which by
 * default end the program, into null or false results. A configuration is picked first, by
 * attributes or by id, and then handed to the creating functions. Those make their requests under
 * an x_error_trap and ask it whether the server refused. The destroying functions use the trap
 * only to swallow errors. All traps share one error code, so they must not be nested or used on
 * two threads at once.
 */
#include "glx.h"

namespace window_gl::glx {

namespace {

// The trap in force records here; X calls the handler on this thread.
int x_error_code = 0;
int record_x_error(Display*, XErrorEvent* event) {
    x_error_code = event->error_code;
    return 0;
}

}  // namespace

x_error_trap::x_error_trap(Display* display) : display_(display) {
    // Errors of requests sent earlier are delivered to the previous handler here, before this trap
    // takes over.
    XSync(display_, False);
    x_error_code = 0;
    previous_ = XSetErrorHandler(record_x_error);
}

x_error_trap::~x_error_trap() {
    // Requests are buffered, so late errors must be drawn out while the trap's handler is still
    // installed.
    XSync(display_, False);
    XSetErrorHandler(previous_);
}

bool x_error_trap::failed() {
    // The round trip makes the server report on everything sent so far. The code is not reset, so
    // once true this stays true for the life of the trap.
    XSync(display_, False);
    return x_error_code != 0;
}

bool has_glx_1_3(Display* display) {
    int major = 0, minor = 0;
    return glXQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 3));
}

int config_attribute(Display* display, GLXFBConfig config, int attribute) {
    // Starts at 0, so a query that writes nothing reads as 0.
    int value = 0;
    glXGetFBConfigAttrib(display, config, attribute, &value);
    return value;
}

bool is_safe_to_draw(Display* display, GLXFBConfig config) {
    if (config_attribute(display, config, GLX_DOUBLEBUFFER)) return true;
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
    if (!visual) return true;  // nothing to copy into
    const int visual_depth = visual->depth;
    XFree(visual);
    // A single-buffered configuration passes only if its colour fits the visual's depth: 32 bits
    // against a depth of 24 is refused, 24 against 24 passes.
    return config_attribute(display, config, GLX_BUFFER_SIZE) <= visual_depth;
}

GLXFBConfig choose_config(Display* display, const int* attributes,
                          const std::function<bool(GLXFBConfig)>& accept) {
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    GLXFBConfig chosen = nullptr;
    // The first match in GLX's own order wins. accept is asked only about configurations that
    // passed the drawing test, and an empty accept takes the first of those.
    for (int i = 0; configs && i < count && !chosen; ++i) {
        if (is_safe_to_draw(display, configs[i]) && (!accept || accept(configs[i]))) chosen = configs[i];
    }
    // Frees the array only; the chosen configuration handle stays valid.
    if (configs) XFree(configs);
    return chosen;
}

GLXFBConfig config_by_id(Display* display, int id) {
    // Mesa keeps its defaults for the other attributes (a window, RGBA
    // colour) even with an id given: without these, a configuration for
    // pixel buffers and pixmaps only, or a float one, is never found.
    const int attributes[] = {GLX_FBCONFIG_ID, id, GLX_DRAWABLE_TYPE, int(GLX_DONT_CARE),
                              GLX_RENDER_TYPE, int(GLX_DONT_CARE), None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    GLXFBConfig found = configs && count > 0 ? configs[0] : nullptr;
    if (configs) XFree(configs);
    return found;
}

// With largest set, GLX may hand out a smaller buffer instead of failing, so the real size has to
// be queried afterwards.
GLXPbuffer create_pbuffer(Display* display, GLXFBConfig config, int width, int height, bool largest) {
    const int attributes[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height,
                              GLX_PRESERVED_CONTENTS, True, GLX_LARGEST_PBUFFER, largest ? True : False,
                              None};
    x_error_trap trap(display);
    const GLXPbuffer pbuffer = glXCreatePbuffer(display, config, attributes);
    return trap.failed() ? 0 : pbuffer;  // a refused handle must not be freed later
}

pixmap_surface create_pixmap_surface(Display* display, GLXFBConfig config, int width, int height) {
    pixmap_surface surface;
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
    if (!visual) return surface;
    // The pixmap must have the depth of the configuration's visual, or glXCreatePixmap refuses it.
    const unsigned depth = unsigned(visual->depth);
    XFree(visual);
    x_error_trap trap(display);
    surface.x_pixmap = XCreatePixmap(display, DefaultRootWindow(display), unsigned(width), unsigned(height), depth);
    if (trap.failed()) return pixmap_surface{};
    surface.glx_pixmap = glXCreatePixmap(display, config, surface.x_pixmap, nullptr);
    if (trap.failed()) {
        // The X pixmap already exists at this point and would leak if only the empty surface were
        // returned.
        XFreePixmap(display, surface.x_pixmap);
        return pixmap_surface{};
    }
    return surface;
}

void destroy_pixmap_surface(Display* display, const pixmap_surface& surface) {
    x_error_trap trap(display);
    // The GLX pixmap goes first because it is built on the X pixmap.
    if (surface.glx_pixmap) glXDestroyPixmap(display, surface.glx_pixmap);
    if (surface.x_pixmap) XFreePixmap(display, surface.x_pixmap);
}

GLXContext create_context(Display* display, GLXFBConfig config, GLXContext share) {
    // Floating-point configurations take contexts of their own render type.
    const bool only_float = !(config_attribute(display, config, GLX_RENDER_TYPE) & GLX_RGBA_BIT);
    // A configuration offering both RGBA and float gets an ordinary RGBA context; float is used
    // only when the RGBA bit is absent.
    const int render_type = only_float ? GLX_RGBA_FLOAT_TYPE_ARB : GLX_RGBA_TYPE;
    x_error_trap trap(display);
    GLXContext context = glXCreateNewContext(display, config, render_type, share, True);
    // GLX can return a context although the server reported an error, so that one is destroyed and
    // null returned.
    if (trap.failed() && context) {
        glXDestroyContext(display, context);
        context = nullptr;
    }
    return context;
}

bool make_current(Display* display, GLXDrawable draw, GLXDrawable read, GLXContext context) {
    x_error_trap trap(display);
    const bool made = glXMakeContextCurrent(display, draw, read, context);
    return made && !trap.failed();
}

void destroy_context(Display* display, GLXContext context) {
    x_error_trap trap(display);
    // GLX puts off destroying a context while it is current, so it is let go first if this thread
    // holds it.
    if (glXGetCurrentContext() == context) glXMakeContextCurrent(display, None, None, nullptr);
    glXDestroyContext(display, context);
}

void destroy_pbuffer(Display* display, GLXPbuffer pbuffer) {
    x_error_trap trap(display);
    glXDestroyPbuffer(display, pbuffer);
}

}  // namespace window_gl::glx
