// The window-system layer on WGL (Windows build only).
//
// Implemented: every operation of window_gl::backend, each one call of the
// WGL function it is named after, with the caller's arguments and attribute
// lists passed on unchanged: the layer's handles are HDC, HGLRC and
// HPBUFFERARB, and its attribute names and values are WGL's own.
// Entry points and extension flags come through GLEW's names
// (GL/wglew.h), which platform/glew_windows binds in each module for the
// context current at the first use.
// Reported extensions: what the driver's extension strings list (the GL
// ones through gl_extension_flags()).
#include "window_gl.h"

#include <windows.h>

#include <GL/glew.h>
#include <GL/wglew.h>

namespace window_gl {

namespace {

HDC dc_of(device_context dc) { return static_cast<HDC>(dc); }
HGLRC context_of(gl_context context) { return static_cast<HGLRC>(context); }
HPBUFFERARB pbuffer_of(pbuffer buffer) { return static_cast<HPBUFFERARB>(buffer); }

class wgl_backend final : public backend {
public:
    extension_flags extensions() override {
        extension_flags flags = gl_extension_flags();
        flags.wgl_arb_pbuffer = WGLEW_ARB_pbuffer;
        flags.wgl_arb_pixel_format = WGLEW_ARB_pixel_format;
        flags.wgl_arb_render_texture = WGLEW_ARB_render_texture;
        flags.wgl_ati_pixel_format_float = WGLEW_ATI_pixel_format_float;
        return flags;
    }

    device_context current_dc() override { return wglGetCurrentDC(); }
    gl_context current_context() override { return wglGetCurrentContext(); }
    bool make_current(device_context dc, gl_context context) override {
        return wglMakeCurrent(dc_of(dc), context_of(context));
    }
    gl_context create_context(device_context dc) override { return wglCreateContext(dc_of(dc)); }
    bool delete_context(gl_context context) override { return wglDeleteContext(context_of(context)); }
    bool share_lists(gl_context existing, gl_context fresh) override {
        return wglShareLists(context_of(existing), context_of(fresh));
    }

    bool choose_pixel_format(device_context dc, const int* int_attributes, const float* float_attributes,
                             unsigned max_formats, int* formats, unsigned* count) override {
        if (!wglChoosePixelFormatARB) return false;
        return wglChoosePixelFormatARB(dc_of(dc), int_attributes, float_attributes, max_formats, formats, count);
    }
    bool get_pixel_format_attributes(device_context dc, int format, int layer, unsigned attribute_count,
                                     const int* attributes, int* values) override {
        if (!wglGetPixelFormatAttribivARB) return false;
        return wglGetPixelFormatAttribivARB(dc_of(dc), format, layer, attribute_count, attributes, values);
    }

    pbuffer create_pbuffer(device_context dc, int format, int width, int height, const int* attributes) override {
        if (!wglCreatePbufferARB) return nullptr;
        return wglCreatePbufferARB(dc_of(dc), format, width, height, attributes);
    }
    device_context get_pbuffer_dc(pbuffer buffer) override {
        return wglGetPbufferDCARB ? wglGetPbufferDCARB(pbuffer_of(buffer)) : nullptr;
    }
    int release_pbuffer_dc(pbuffer buffer, device_context dc) override {
        return wglReleasePbufferDCARB ? wglReleasePbufferDCARB(pbuffer_of(buffer), dc_of(dc)) : 0;
    }
    bool destroy_pbuffer(pbuffer buffer) override {
        return wglDestroyPbufferARB && wglDestroyPbufferARB(pbuffer_of(buffer));
    }
    bool query_pbuffer(pbuffer buffer, int attribute, int* value) override {
        return wglQueryPbufferARB && wglQueryPbufferARB(pbuffer_of(buffer), attribute, value);
    }

    bool bind_tex_image(pbuffer buffer, int which) override {
        return wglBindTexImageARB && wglBindTexImageARB(pbuffer_of(buffer), which);
    }
    bool release_tex_image(pbuffer buffer, int which) override {
        return wglReleaseTexImageARB && wglReleaseTexImageARB(pbuffer_of(buffer), which);
    }

    void clear_error_code() override { SetLastError(0); }
};

backend* chosen_backend = nullptr;

}  // namespace

backend& active() {
    static wgl_backend platform_backend;
    return chosen_backend ? *chosen_backend : platform_backend;
}

void use(backend* chosen) { chosen_backend = chosen; }

}  // namespace window_gl
