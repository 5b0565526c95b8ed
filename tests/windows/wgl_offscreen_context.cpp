// The host's offscreen context (host/render/gl_context.h) and framebuffer
// read-back (host/render/image.h) for the Windows test programs, on WGL.
//
// A hidden window gives the first context, which WGL needs before its
// extensions can be asked for; the surface then drawn on is a pixel buffer
// of the requested size (8 bits per colour channel, 24-bit depth) with a
// context of its own, or, with allow_pbuffer false or without
// WGL_ARB_pbuffer, the hidden window itself. GLEW's names are bound for the
// new context (platform/glew_windows), as the host's glewInit does on Linux.
#include "render/gl_context.h"
#include "render/image.h"
#include "render/render_error.h"

#include <windows.h>

#include <GL/glew.h>
#include <GL/wglew.h>

#include <cstring>
#include <string>
#include <vector>

namespace qel_host {

// The header's name for the window-system objects; here they are WGL's.
struct offscreen_gl_context::glx_objects {
    HWND window = nullptr;
    HDC window_dc = nullptr;
    HGLRC window_context = nullptr;
    HPBUFFERARB pbuffer = nullptr;
    HDC pbuffer_dc = nullptr;
    HGLRC pbuffer_context = nullptr;
    HDC dc() const { return pbuffer ? pbuffer_dc : window_dc; }
    HGLRC context() const { return pbuffer ? pbuffer_context : window_context; }
};

namespace {

const char* const window_class = "qel_offscreen_gl_window";

void register_window_class() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSA wc{};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = window_class;
    if (!RegisterClassA(&wc)) throw render_error("cannot register a window class for the GL context");
    registered = true;
}

// An 8-bit-per-channel pixel-buffer format with a 24-bit depth buffer, or 0.
int choose_pbuffer_format(HDC dc) {
    const int attributes[] = {
        WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_SUPPORT_OPENGL_ARB, 1,
        WGL_RED_BITS_ARB, 8, WGL_GREEN_BITS_ARB, 8, WGL_BLUE_BITS_ARB, 8,
        WGL_DEPTH_BITS_ARB, 24, 0,
    };
    int format = 0;
    UINT count = 0;
    if (!wglChoosePixelFormatARB || !wglChoosePixelFormatARB(dc, attributes, nullptr, 1, &format, &count))
        return 0;
    return count ? format : 0;
}

}  // namespace

void initialise_glew_for_current_context() {
    const GLenum status = glewInit();
    if (status != GLEW_OK)
        throw render_error(std::string("cannot bind GLEW's names: ") +
                           reinterpret_cast<const char*>(glewGetErrorString(status)));
}

offscreen_gl_context::offscreen_gl_context(int width, int height, const offscreen_options& options)
    : width_(width), height_(height) {
    const bool allow_pbuffer = options.allow_pbuffer;
    if (width <= 0 || height <= 0) throw render_error("image size must be positive");
    if (options.samples != 1) throw render_error("the Windows test context draws with one sample only");
    register_window_class();
    glx_ = new glx_objects;
    try {
        glx_->window = CreateWindowA(window_class, "qel", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr,
                                     nullptr, GetModuleHandleA(nullptr), nullptr);
        if (!glx_->window) throw render_error("cannot create the hidden window for the GL context");
        glx_->window_dc = GetDC(glx_->window);
        PIXELFORMATDESCRIPTOR pfd{};
        pfd.nSize = sizeof pfd;
        pfd.nVersion = 1;
        pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
        pfd.iPixelType = PFD_TYPE_RGBA;
        pfd.cColorBits = 24;
        pfd.cDepthBits = 24;
        const int window_format = ChoosePixelFormat(glx_->window_dc, &pfd);
        if (!window_format || !SetPixelFormat(glx_->window_dc, window_format, &pfd))
            throw render_error("no RGBA pixel format with a depth buffer for the window");
        glx_->window_context = wglCreateContext(glx_->window_dc);
        if (!glx_->window_context || !wglMakeCurrent(glx_->window_dc, glx_->window_context))
            throw render_error("cannot create or make current a WGL context");
        initialise_glew_for_current_context();

        const int format = allow_pbuffer && WGLEW_ARB_pbuffer ? choose_pbuffer_format(glx_->window_dc) : 0;
        if (format) {
            const int no_attributes[] = {0};
            glx_->pbuffer = wglCreatePbufferARB(glx_->window_dc, format, width, height, no_attributes);
            if (glx_->pbuffer) glx_->pbuffer_dc = wglGetPbufferDCARB(glx_->pbuffer);
            if (glx_->pbuffer_dc) glx_->pbuffer_context = wglCreateContext(glx_->pbuffer_dc);
            if (!glx_->pbuffer_context) throw render_error("cannot create a WGL pixel buffer with a context");
        }
        surface_ = glx_->pbuffer ? offscreen_surface::pbuffer : offscreen_surface::pixmap;
        make_current();
        renderer_ = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    } catch (...) {
        release();
        throw;
    }
}

offscreen_gl_context::~offscreen_gl_context() { release(); }

void offscreen_gl_context::make_current() {
    if (!wglMakeCurrent(glx_->dc(), glx_->context())) throw render_error("cannot make the WGL context current");
}

void offscreen_gl_context::release() noexcept {
    if (!glx_) return;
    wglMakeCurrent(nullptr, nullptr);
    if (glx_->pbuffer_context) wglDeleteContext(glx_->pbuffer_context);
    if (glx_->pbuffer_dc) wglReleasePbufferDCARB(glx_->pbuffer, glx_->pbuffer_dc);
    if (glx_->pbuffer) wglDestroyPbufferARB(glx_->pbuffer);
    if (glx_->window_context) wglDeleteContext(glx_->window_context);
    if (glx_->window_dc) ReleaseDC(glx_->window, glx_->window_dc);
    if (glx_->window) DestroyWindow(glx_->window);
    delete glx_;
    glx_ = nullptr;
}

// As the host's: the current read buffer, top row first.
void read_framebuffer(int width, int height, rgba_image& into) {
    into = rgba_image(width, height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> bottom_up(into.pixels.size());
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(into.at(0, y), bottom_up.data() + size_t(height - 1 - y) * row, row);
}

rgba_image read_framebuffer(int width, int height) {
    rgba_image image;
    read_framebuffer(width, height, image);
    return image;
}

}  // namespace qel_host
