// The window-system layer the offscreen render target is written against.
//
// What it offers: the operations an offscreen target needs from the window
// system's OpenGL binding, with the meaning the Windows binding gives them,
// and the presence flags of the extensions the target reads. The render
// target's own logic (formats, targets, attribute lists, messages, order of
// capture and binding) calls only this layer and is the same code whatever
// backend answers.
//
// How to use it:
//   window_gl::backend& ws = window_gl::active();   // the platform's unless a test picked another
//   window_gl::device_context dc = ws.current_dc();
//   ws.choose_pixel_format(dc, int_list, nullptr, 1, &format, &count);
//   ...
//   window_gl::use(&my_fake);   // every later call goes to my_fake
//   window_gl::use(nullptr);    // back to the platform's own backend
//
// Attribute lists (pixel format, pixel buffer) are pairs of attribute and
// value ended by a single 0, written with the attribute names and values of
// the Windows binding listed below; each backend translates them.
//
// Backends (the platform's own is built as library qel_window_gl):
//   glx_backend.cpp   GLX 1.3 pixel buffers (Linux), on the GLX code in glx.h
//                     that the host's own offscreen context uses as well;
//   wgl_backend.cpp   WGL and its pixel-buffer extensions (the Windows build),
//                     each operation the WGL call it is named after;
//   fake_backend.h    records every call, answers as scripted, can make any
//                     step fail (tests only; library qel_window_gl_fake).
//
// What it does not do: no windows, no swap, no pixel-format enumeration
// beyond the first match, no thread safety (one drawing thread, as the host).
#pragma once

#include <cstdint>

namespace window_gl {

using device_context = void*;  // a surface to draw on (a window, a pixel buffer)
using gl_context = void*;      // an OpenGL context
using pbuffer = void*;         // a pixel buffer

// Presence of each extension the render target reads. A backend reports
// only what it really honours.
struct extension_flags {
    bool wgl_arb_pbuffer = false;
    bool wgl_arb_pixel_format = false;
    bool wgl_arb_render_texture = false;
    bool wgl_ati_pixel_format_float = false;
    bool gl_arb_depth_texture = false;
    bool gl_nv_float_buffer = false;
    bool gl_ati_texture_float = false;
    bool gl_nv_texture_rectangle = false;
    bool gl_sgis_generate_mipmap = false;
    bool gl_ext_texture_filter_anisotropic = false;
};

// Attribute names and values of the pixel-format and pixel-buffer lists.
enum attribute : int {
    pixel_type_arb = 0x2013,                             // WGL_PIXEL_TYPE_ARB
    red_bits_arb = 0x2015,                               // WGL_RED_BITS_ARB
    green_bits_arb = 0x2017,                             // WGL_GREEN_BITS_ARB
    blue_bits_arb = 0x2019,                              // WGL_BLUE_BITS_ARB
    alpha_bits_arb = 0x201B,                             // WGL_ALPHA_BITS_ARB
    depth_bits_arb = 0x2022,                             // WGL_DEPTH_BITS_ARB
    stencil_bits_arb = 0x2023,                           // WGL_STENCIL_BITS_ARB
    draw_to_pbuffer_arb = 0x202D,                        // WGL_DRAW_TO_PBUFFER_ARB
    pbuffer_largest_arb = 0x2033,                        // WGL_PBUFFER_LARGEST_ARB
    pbuffer_width_arb = 0x2034,                          // WGL_PBUFFER_WIDTH_ARB
    pbuffer_height_arb = 0x2035,                         // WGL_PBUFFER_HEIGHT_ARB
    bind_to_texture_rgb_arb = 0x2070,                    // WGL_BIND_TO_TEXTURE_RGB_ARB
    bind_to_texture_rgba_arb = 0x2071,                   // WGL_BIND_TO_TEXTURE_RGBA_ARB
    texture_format_arb = 0x2072,                         // WGL_TEXTURE_FORMAT_ARB
    texture_target_arb = 0x2073,                         // WGL_TEXTURE_TARGET_ARB
    mipmap_texture_arb = 0x2074,                         // WGL_MIPMAP_TEXTURE_ARB
    texture_rgb_arb = 0x2075,                            // WGL_TEXTURE_RGB_ARB
    texture_rgba_arb = 0x2076,                           // WGL_TEXTURE_RGBA_ARB
    texture_2d_arb = 0x207A,                             // WGL_TEXTURE_2D_ARB
    front_left_arb = 0x2083,                             // WGL_FRONT_LEFT_ARB
    bind_to_texture_rectangle_rgb_nv = 0x20A0,           // WGL_BIND_TO_TEXTURE_RECTANGLE_RGB_NV
    bind_to_texture_rectangle_rgba_nv = 0x20A1,          // WGL_BIND_TO_TEXTURE_RECTANGLE_RGBA_NV
    texture_rectangle_nv = 0x20A2,                       // WGL_TEXTURE_RECTANGLE_NV
    bind_to_texture_depth_nv = 0x20A3,                   // WGL_BIND_TO_TEXTURE_DEPTH_NV
    bind_to_texture_rectangle_depth_nv = 0x20A4,         // WGL_BIND_TO_TEXTURE_RECTANGLE_DEPTH_NV
    depth_texture_format_nv = 0x20A5,                    // WGL_DEPTH_TEXTURE_FORMAT_NV
    texture_depth_component_nv = 0x20A6,                 // WGL_TEXTURE_DEPTH_COMPONENT_NV
    depth_component_nv = 0x20A7,                         // WGL_DEPTH_COMPONENT_NV
    float_components_nv = 0x20B0,                        // WGL_FLOAT_COMPONENTS_NV
    bind_to_texture_rectangle_float_r_nv = 0x20B1,       // WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_R_NV
    bind_to_texture_rectangle_float_rg_nv = 0x20B2,      // WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_RG_NV
    bind_to_texture_rectangle_float_rgb_nv = 0x20B3,     // WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_RGB_NV
    bind_to_texture_rectangle_float_rgba_nv = 0x20B4,    // WGL_BIND_TO_TEXTURE_RECTANGLE_FLOAT_RGBA_NV
    texture_float_r_nv = 0x20B5,                         // WGL_TEXTURE_FLOAT_R_NV
    texture_float_rg_nv = 0x20B6,                        // WGL_TEXTURE_FLOAT_RG_NV
    texture_float_rgb_nv = 0x20B7,                       // WGL_TEXTURE_FLOAT_RGB_NV
    texture_float_rgba_nv = 0x20B8,                      // WGL_TEXTURE_FLOAT_RGBA_NV
    type_rgba_float_ati = 0x21A0,                        // WGL_TYPE_RGBA_FLOAT_ATI
};

// The flags of the GL extensions (the gl_ members), as GLEW found them for
// the current context. The GLX and WGL backends start their extensions()
// from it and add what their window system offers.
extension_flags gl_extension_flags();

// One backend. Each operation means what its Windows counterpart (named on
// the right) means; handles are opaque and only valid with the backend that
// made them.
class backend {
public:
    virtual extension_flags extensions() = 0;

    virtual device_context current_dc() = 0;                                  // wglGetCurrentDC
    virtual gl_context current_context() = 0;                                 // wglGetCurrentContext
    // Both null: afterwards no context is current.
    virtual bool make_current(device_context dc, gl_context context) = 0;     // wglMakeCurrent
    virtual gl_context create_context(device_context dc) = 0;                 // wglCreateContext
    virtual bool delete_context(gl_context context) = 0;                      // wglDeleteContext
    // Texture names (and display lists) of `existing` become usable in `fresh`.
    virtual bool share_lists(gl_context existing, gl_context fresh) = 0;      // wglShareLists

    // Up to `max_formats` formats matching the lists; true when the query
    // itself worked, with `*count` the number found (possibly 0).
    virtual bool choose_pixel_format(device_context dc, const int* int_attributes,
                                     const float* float_attributes, unsigned max_formats,
                                     int* formats, unsigned* count) = 0;      // wglChoosePixelFormatARB
    virtual bool get_pixel_format_attributes(device_context dc, int format, int layer,
                                             unsigned attribute_count, const int* attributes,
                                             int* values) = 0;                // wglGetPixelFormatAttribivARB

    virtual pbuffer create_pbuffer(device_context dc, int format, int width, int height,
                                   const int* attributes) = 0;                // wglCreatePbufferARB
    virtual device_context get_pbuffer_dc(pbuffer buffer) = 0;                // wglGetPbufferDCARB
    virtual int release_pbuffer_dc(pbuffer buffer, device_context dc) = 0;    // wglReleasePbufferDCARB
    virtual bool destroy_pbuffer(pbuffer buffer) = 0;                         // wglDestroyPbufferARB
    virtual bool query_pbuffer(pbuffer buffer, int attribute, int* value) = 0;  // wglQueryPbufferARB

    // `which` is front_left_arb (colour) or depth_component_nv (depth).
    // Binding makes the buffer's image the content of the texture currently
    // bound in the calling context; releasing gives the buffer back for drawing.
    virtual bool bind_tex_image(pbuffer buffer, int which) = 0;               // wglBindTexImageARB
    virtual bool release_tex_image(pbuffer buffer, int which) = 0;            // wglReleaseTexImageARB

    virtual void clear_error_code() = 0;                                      // SetLastError(0)

protected:
    ~backend() = default;
};

// Every operation of backend declared as an override, for the class body of
// a backend that defines them out of line (the GLX backend, the fake).
#define WINDOW_GL_BACKEND_OPERATIONS                                                                              \
    extension_flags extensions() override;                                                                        \
    device_context current_dc() override;                                                                         \
    gl_context current_context() override;                                                                        \
    bool make_current(device_context dc, gl_context context) override;                                            \
    gl_context create_context(device_context dc) override;                                                        \
    bool delete_context(gl_context context) override;                                                             \
    bool share_lists(gl_context existing, gl_context fresh) override;                                             \
    bool choose_pixel_format(device_context dc, const int* int_attributes, const float* float_attributes,         \
                             unsigned max_formats, int* formats, unsigned* count) override;                       \
    bool get_pixel_format_attributes(device_context dc, int format, int layer, unsigned attribute_count,          \
                                     const int* attributes, int* values) override;                                \
    pbuffer create_pbuffer(device_context dc, int format, int width, int height, const int* attributes) override; \
    device_context get_pbuffer_dc(pbuffer buffer) override;                                                       \
    int release_pbuffer_dc(pbuffer buffer, device_context dc) override;                                           \
    bool destroy_pbuffer(pbuffer buffer) override;                                                                \
    bool query_pbuffer(pbuffer buffer, int attribute, int* value) override;                                       \
    bool bind_tex_image(pbuffer buffer, int which) override;                                                      \
    bool release_tex_image(pbuffer buffer, int which) override;                                                   \
    void clear_error_code() override;

// The backend every render target calls.
backend& active();
// Picks the backend for every later call; nullptr goes back to the
// platform's own (GLX on Linux). The caller keeps `chosen` alive.
void use(backend* chosen);

}  // namespace window_gl
