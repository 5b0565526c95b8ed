// RenderTexture: construction, the two binding operations, and the
// render target's whole logic on top of the window-system layer.
//
// The order of every step is fixed: which extension is checked first, which
// texture is made and bound when, the attribute lists element by element,
// and the order of context switches in a capture. Initialize reads in the
// order of its steps below; each failing step prints its line and returns
// false, leaving what was created recorded for Invalidate.
//
// A capture finishes the context it leaves (glFinish) before every switch.
// The caller's context and the buffer's share the texture names, but a
// change made in one context is only guaranteed in another once it has
// completed, and a switch only flushes. Mesa's llvmpipe, for one, merely
// queues a double-buffered pixel buffer's commands at the switch: without
// the finish its rasteriser thread would still be drawing and copying into
// the texture while the caller's context draws with it.
#include "render_texture.h"

#include <GL/glew.h>

#include <cstdio>
#include <vector>

#include "window_gl.h"

// The size precondition is checked in every build type.
#undef NDEBUG
#include <cassert>

namespace {

bool is_power_of_two(int32_t x) { return (x & (x - 1)) == 0; }

namespace ws = window_gl;

constexpr GLenum rectangle_target = 0x84F5;  // GL_TEXTURE_RECTANGLE (_NV, _ARB, _EXT)

constexpr char missing_extensions_heading[] = "Error: RenderTexture requires the following unsupported OpenGL extensions: \n";
constexpr char ati_power_of_two_message[] = "RenderTexture Error: ATI textures must be power-of-two-dimensioned.\n";

bool fail_with(const char* message) {
    std::fputs(message, stderr);
    return false;
}

// The bits asked for, and the highest channel among them that is not 0
// (alpha, then blue, then green, else red): it decides the formats.
struct channel_request {
    int red, green, blue, alpha;
    enum channel { r, rg, rgb, rgba };
    channel highest() const { return alpha > 0 ? rgba : blue > 0 ? rgb : green > 0 ? rg : r; }
    int highest_bits() const {
        switch (highest()) {
        case rgba: return alpha;
        case rgb: return blue;
        case rg: return green;
        default: return red;
        }
    }
};

// Copy mode: the colour texture's storage.
struct texture_storage {
    GLenum internal_format;
    GLenum format;
};

// Float storage by highest channel: internal format with (NVIDIA) and
// without (ATI) the NVIDIA float buffer, at most 16 bits and more, and the
// pixel format.
struct float_storage_row {
    GLenum nv16, nv32, ati16, ati32, format;
};
constexpr float_storage_row float_storage[] = {
    /* r    */ {GL_FLOAT_R16_NV, GL_FLOAT_R32_NV, GL_LUMINANCE_FLOAT16_ATI, GL_LUMINANCE_FLOAT32_ATI, GL_LUMINANCE},
    /* rg   */ {GL_FLOAT_RG16_NV, GL_FLOAT_RG32_NV, GL_LUMINANCE_ALPHA_FLOAT16_ATI, GL_LUMINANCE_ALPHA_FLOAT32_ATI,
                GL_LUMINANCE_ALPHA},
    /* rgb  */ {GL_FLOAT_RGB16_NV, GL_FLOAT_RGB32_NV, GL_RGB_FLOAT16_ATI, GL_RGB_FLOAT32_ATI, GL_RGB},
    /* rgba */ {GL_FLOAT_RGBA16_NV, GL_FLOAT_RGBA32_NV, GL_RGBA_FLOAT16_ATI, GL_RGBA_FLOAT32_ATI, GL_RGBA},
};

texture_storage copy_mode_storage(bool is_float, bool nv, const channel_request& bits) {
    if (!is_float) return bits.alpha > 0 ? texture_storage{GL_RGBA8, GL_RGBA} : texture_storage{GL_RGB8, GL_RGB};
    const float_storage_row& row = float_storage[bits.highest()];
    const bool wide = bits.highest_bits() > 16;
    const GLenum internal = nv ? (wide ? row.nv32 : row.nv16) : (wide ? row.ati32 : row.ati16);
    return {internal, row.format};
}

// Render-to-texture mode: how the pixel buffer is made bindable. Values 0
// are "not chosen".
struct binding_plan {
    int pbuffer_target = 0;
    int color_bind_attribute = 0;
    int color_format = 0;
    int depth_bind_attribute = 0;
};

void plan_color_binding(bool is_float, bool is_rectangle, bool nv, const channel_request& bits, binding_plan& plan) {
    const bool alpha = bits.alpha > 0;
    if (is_float && nv) {
        plan.pbuffer_target = ws::texture_rectangle_nv;
        switch (bits.highest()) {
        case channel_request::rgba:
            plan.color_bind_attribute = ws::bind_to_texture_rectangle_float_rgba_nv;
            plan.color_format = ws::texture_float_rgba_nv;
            break;
        case channel_request::rgb:
            plan.color_bind_attribute = ws::bind_to_texture_rectangle_float_rgb_nv;
            plan.color_format = ws::texture_float_rgb_nv;
            break;
        case channel_request::rg:
            plan.color_bind_attribute = ws::bind_to_texture_rectangle_float_rg_nv;
            plan.color_format = ws::texture_float_rg_nv;
            break;
        default:
            plan.color_bind_attribute = ws::bind_to_texture_rectangle_float_r_nv;
            plan.color_format = ws::texture_float_r_nv;
            break;
        }
    } else if (!is_float && is_rectangle) {
        plan.pbuffer_target = ws::texture_rectangle_nv;
        plan.color_bind_attribute = alpha ? ws::bind_to_texture_rectangle_rgba_nv : ws::bind_to_texture_rectangle_rgb_nv;
        plan.color_format = alpha ? ws::texture_rgba_arb : ws::texture_rgb_arb;
    } else {  // 8-bit power of two, or an ATI float buffer
        plan.pbuffer_target = ws::texture_2d_arb;
        plan.color_bind_attribute = alpha ? ws::bind_to_texture_rgba_arb : ws::bind_to_texture_rgb_arb;
        plan.color_format = alpha ? ws::texture_rgba_arb : ws::texture_rgb_arb;
    }
}

void bind_clamped(GLenum target, GLuint texture) {
    glBindTexture(target, texture);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void set_filters(GLenum target, GLint filter) {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
}

struct color_request {
    bool nv, mipmaps, anisotropic, copy_storage;
    channel_request bits;
};

// Step 8: target, parameters and storage (copy mode) or binding plan
// (render-to-texture mode) of the colour texture.
bool set_up_color_texture(RenderTexture& rt, const ws::extension_flags& ext, const color_request& req,
                          binding_plan& plan) {
    if (!rt.is_float && !rt.is_rectangle) {
        rt.texture_target = GL_TEXTURE_2D;
        bind_clamped(rt.texture_target, rt.color_texture);
        glTexParameteri(rt.texture_target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        if (req.mipmaps) {
            rt.is_mipmapped = true;
            glTexParameteri(rt.texture_target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            if (!ext.gl_sgis_generate_mipmap) return RenderTexture::ReportMissingExtensions("GL_SGIS_generate_mipmap");
            glTexParameteri(rt.texture_target, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
        } else {
            glTexParameteri(rt.texture_target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        }
        if (req.anisotropic && ext.gl_ext_texture_filter_anisotropic) {
            rt.is_anisotropic = true;
            GLfloat largest = 0.0f;
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &largest);
            glTexParameterf(rt.texture_target, GL_TEXTURE_MAX_ANISOTROPY_EXT, largest);
        }
    } else if (!rt.is_float) {
        if (!req.nv) return fail_with(ati_power_of_two_message);
        rt.texture_target = rectangle_target;
        bind_clamped(rt.texture_target, rt.color_texture);
        set_filters(rt.texture_target, GL_NEAREST);
        if (req.mipmaps) return fail_with("RenderTexture Error: rectangle textures do not support mipmaps\n");
    } else {
        if (req.nv) rt.texture_target = rectangle_target;
        else if (rt.is_rectangle) return fail_with(ati_power_of_two_message);
        else rt.texture_target = GL_TEXTURE_2D;
        bind_clamped(rt.texture_target, rt.color_texture);
        set_filters(rt.texture_target, GL_NEAREST);
        if (req.mipmaps) return fail_with("RenderTexture Error: float textures do not support mipmaps\n");
    }
    if (req.copy_storage) {
        const texture_storage storage = copy_mode_storage(rt.is_float, req.nv, req.bits);
        glTexImage2D(rt.texture_target, 0, GLint(storage.internal_format), rt.buffer_width, rt.buffer_height, 0,
                     storage.format, GL_FLOAT, nullptr);
    } else {
        plan_color_binding(rt.is_float, rt.is_rectangle, req.nv, req.bits, plan);
    }
    return true;
}

// Step 9: the depth texture, as step 8 does the colour one.
bool set_up_depth_texture(RenderTexture& rt, bool nv, bool copy_storage, binding_plan& plan) {
    if (!nv && rt.is_rectangle) return fail_with(ati_power_of_two_message);
    if (rt.texture_target == 0) rt.texture_target = rt.is_rectangle ? rectangle_target : GL_TEXTURE_2D;
    bind_clamped(rt.texture_target, rt.depth_texture);
    set_filters(rt.texture_target, GL_NEAREST);
    if (copy_storage) {
        if (rt.native_depth_texture) {
            glTexImage2D(rt.texture_target, 0, GL_DEPTH_COMPONENT, rt.buffer_width, rt.buffer_height, 0,
                         GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        } else {
            rt.depth_copy = new uint16_t[size_t(rt.buffer_width) * size_t(rt.buffer_height)];
            glTexImage2D(rt.texture_target, 0, GL_LUMINANCE16, rt.buffer_width, rt.buffer_height, 0, GL_LUMINANCE,
                         GL_UNSIGNED_SHORT, rt.depth_copy);
        }
    } else {
        if (plan.pbuffer_target == 0) plan.pbuffer_target = rt.is_rectangle ? ws::texture_rectangle_nv : ws::texture_2d_arb;
        plan.depth_bind_attribute = rt.is_rectangle ? ws::bind_to_texture_rectangle_depth_nv : ws::bind_to_texture_depth_nv;
    }
    return true;
}

// Step 11: pairs of attribute and value, closed by a single 0.
std::vector<int> pixel_format_list(bool is_float, bool nv, const channel_request& bits, bool stencil_buffer,
                                   bool depth_buffer, bool render_to_texture, const RenderTexture& rt,
                                   const binding_plan& plan) {
    std::vector<int> list = {ws::red_bits_arb, bits.red, ws::green_bits_arb, bits.green,
                             ws::blue_bits_arb, bits.blue, ws::alpha_bits_arb, bits.alpha};
    if (is_float) {
        if (nv) list.insert(list.end(), {ws::float_components_nv, 1});
        else list.insert(list.end(), {ws::pixel_type_arb, ws::type_rgba_float_ati});
    }
    list.insert(list.end(), {ws::stencil_bits_arb, stencil_buffer ? 8 : 0, ws::depth_bits_arb, depth_buffer ? 24 : 0,
                             ws::draw_to_pbuffer_arb, 1});
    if (render_to_texture && rt.wants_color_texture) list.insert(list.end(), {plan.color_bind_attribute, 1});
    if (render_to_texture && rt.wants_depth_texture) list.insert(list.end(), {plan.depth_bind_attribute, 1});
    list.push_back(0);
    return list;
}

// Step 12.
std::vector<int> pbuffer_list(bool render_to_texture, bool mipmaps, const RenderTexture& rt, const binding_plan& plan) {
    std::vector<int> list;
    if (render_to_texture && (rt.wants_color_texture || rt.wants_depth_texture))
        list.insert(list.end(), {ws::texture_target_arb, plan.pbuffer_target});
    if (render_to_texture && rt.wants_color_texture)
        list.insert(list.end(), {ws::texture_format_arb, plan.color_format, ws::mipmap_texture_arb, mipmaps ? 1 : 0});
    if (render_to_texture && rt.wants_depth_texture)
        list.insert(list.end(), {ws::depth_texture_format_nv, ws::texture_depth_component_nv});
    list.insert(list.end(), {ws::pbuffer_largest_arb, 0, 0});
    return list;
}

// Step 21: one attribute per query; a failed query leaves `fallback`.
int32_t format_attribute(ws::backend& system, ws::device_context dc, int format, int attribute, int32_t fallback) {
    int value = 0;
    return system.get_pixel_format_attributes(dc, format, 0, 1, &attribute, &value) ? value : fallback;
}

// Render-to-texture mode: binds each wanted texture in turn and binds the
// buffer's matching image to it, or releases it (`step`); false at the
// first refusal.
using buffer_image_step = bool (ws::backend::*)(ws::pbuffer, int);
bool bind_buffer_images(RenderTexture& rt, ws::backend& system, buffer_image_step step) {
    if (rt.wants_color_texture) {
        glBindTexture(rt.texture_target, rt.color_texture);
        if (!(system.*step)(rt.pbuffer, ws::front_left_arb)) return false;
    }
    if (rt.wants_depth_texture) {
        glBindTexture(rt.texture_target, rt.depth_texture);
        if (!(system.*step)(rt.pbuffer, ws::depth_component_nv)) return false;
    }
    return true;
}

// Frees the textures, the depth copy and the pixel buffer with its surface
// and context; true when there was a pixel buffer. Only what exists is
// released, so no GL call is made for an object that never made anything.
bool release_created(RenderTexture& rt) {
    if (rt.color_texture != 0) {
        glDeleteTextures(1, &rt.color_texture);
        rt.color_texture = 0;
    }
    if (rt.depth_copy) {
        delete[] rt.depth_copy;
        rt.depth_copy = nullptr;
    }
    if (rt.depth_texture != 0) {
        glDeleteTextures(1, &rt.depth_texture);
        rt.depth_texture = 0;
    }
    if (!rt.pbuffer) return false;
    ws::backend& system = ws::active();
    if (rt.pbuffer_context && system.current_context() == rt.pbuffer_context) system.make_current(nullptr, nullptr);
    if (rt.pbuffer_context) system.delete_context(rt.pbuffer_context);
    if (rt.pbuffer_dc) system.release_pbuffer_dc(rt.pbuffer, rt.pbuffer_dc);
    system.destroy_pbuffer(rt.pbuffer);
    rt.pbuffer = nullptr;
    rt.pbuffer_dc = nullptr;
    rt.pbuffer_context = nullptr;
    return true;
}

}  // namespace

RenderTexture::RenderTexture(int32_t iWidth, int32_t iHeight, bool wants_color_texture, bool wants_depth_texture)
    : buffer_width(iWidth),
      buffer_height(iHeight),
      wants_color_texture(wants_color_texture),
      wants_depth_texture(wants_depth_texture),
      depth_bits(0),
      stencil_bits(0) {
    assert(iWidth > 0 && iHeight > 0);
    is_rectangle = !(is_power_of_two(iWidth) && is_power_of_two(iHeight));
}

RenderTexture::~RenderTexture() { Invalidate(); }

void RenderTexture::Bind() {
    if (initialized) glBindTexture(texture_target, color_texture);
}

void RenderTexture::BindDepth() {
    if (initialized && wants_depth_texture) glBindTexture(texture_target, depth_texture);
}

bool RenderTexture::ReportMissingExtensions(const char* extensions) {
    char list[512];
    std::snprintf(list, sizeof list, "%s", extensions);
    std::fputs(missing_extensions_heading, stderr);
    std::fputs(list, stderr);
    return false;
}

bool RenderTexture::Initialize(bool share_lists, bool depth_buffer, bool stencil_buffer, bool mipmaps,
                               bool anisotropic, int r, int g, int b, int a, int mode) {
    ws::backend& system = ws::active();
    const ws::extension_flags ext = system.extensions();

    // 1. Extensions nothing can do without.
    if (!ext.wgl_arb_pbuffer) return ReportMissingExtensions("WGL_ARB_pbuffer");
    if (!ext.wgl_arb_pixel_format) return ReportMissingExtensions("WGL_ARB_pixel_format");
    if (wants_color_texture && !ext.wgl_arb_render_texture) return ReportMissingExtensions("WGL_ARB_render_texture");
    if (wants_depth_texture && !ext.gl_arb_depth_texture) native_depth_texture = false;

    // 2. A fresh start. What a failed attempt left is released as well, but
    // without clearing the flags, which only an initialized target loses.
    system.clear_error_code();
    if (initialized) Invalidate();
    else release_created(*this);

    // 3.-6. Buffer kind and wishes.
    const channel_request bits{r, g, b, a};
    is_float = r > 8 || g > 8 || b > 8 || a > 8;
    bool nv;
    if (is_float) {
        nv = ext.gl_nv_float_buffer;
        if (!nv && !ext.wgl_ati_pixel_format_float)
            return ReportMissingExtensions("GL_NV_float_buffer or GL_ATI_pixel_format_float");
        if (!nv && wants_color_texture && !ext.gl_ati_texture_float)
            return ReportMissingExtensions("NV_float_buffer or ATI_texture_float");
    } else {
        nv = ext.gl_nv_texture_rectangle;
    }
    is_rectangle = is_rectangle || (is_float && nv);  // NVIDIA float buffers are rectangles
    has_depth_buffer = wants_depth_texture ? true : depth_buffer;
    has_stencil_buffer = stencil_buffer;
    is_mipmapped = false;
    is_anisotropic = false;
    update_mode = mode;

    // 7.-9. The textures.
    if (wants_color_texture) glGenTextures(1, &color_texture);
    if (wants_depth_texture) glGenTextures(1, &depth_texture);
    const bool copy_storage = mode == 1;
    binding_plan plan;
    if (wants_color_texture &&
        !set_up_color_texture(*this, ext, color_request{nv, mipmaps, anisotropic, copy_storage, bits}, plan))
        return false;
    if (wants_depth_texture && !set_up_depth_texture(*this, nv, copy_storage, plan)) return false;

    // 10.-12. The caller's surface and context, and what to ask of the window system.
    ws::device_context caller_dc = system.current_dc();
    ws::gl_context caller_context = system.current_context();
    const bool render_to_texture = mode == 0;
    const std::vector<int> format_list =
        pixel_format_list(is_float, nv, bits, stencil_buffer, depth_buffer, render_to_texture, *this, plan);
    const std::vector<int> buffer_list = pbuffer_list(render_to_texture, mipmaps, *this, plan);

    // 13.-17. Pixel format, pixel buffer, its surface and context.
    int format = 0;
    unsigned format_count = 0;
    if (!system.choose_pixel_format(caller_dc, format_list.data(), nullptr, 1, &format, &format_count))
        return fail_with("RenderTexture::Initialize() creation error: wglChoosePixelFormatARB() failed.\n");
    if (format_count == 0)
        return fail_with("RenderTexture::Initialize() creation error: Couldn't find a suitable pixel format.\n");
    pbuffer = system.create_pbuffer(caller_dc, format, buffer_width, buffer_height, buffer_list.data());
    if (!pbuffer) return fail_with("RenderTexture::Initialize() pbuffer creation error: wglCreatePbufferARB() failed\n");
    pbuffer_dc = system.get_pbuffer_dc(pbuffer);
    if (!pbuffer_dc) return fail_with("RenderTexture::Initialize() creation error: wglGetGetPbufferDCARB() failed\n");
    pbuffer_context = system.create_context(pbuffer_dc);
    if (!pbuffer_context) return fail_with("RenderTexture::Initialize() creation error:  wglCreateContext() failed\n");
    // Copy mode needs the caller's texture names in the buffer's context.
    if (share_lists && !system.share_lists(caller_context, pbuffer_context))
        return fail_with("RenderTexture::Initialize() creation error: wglShareLists() failed\n");

    // 18. Render-to-texture mode: the buffer is the textures' image.
    if (render_to_texture && !bind_buffer_images(*this, system, &ws::backend::bind_tex_image)) return false;

    // 19.-22. The size and format really obtained.
    system.query_pbuffer(pbuffer, ws::pbuffer_width_arb, &buffer_width);
    system.query_pbuffer(pbuffer, ws::pbuffer_height_arb, &buffer_height);
    initialized = true;
    red_bits = format_attribute(system, pbuffer_dc, format, ws::red_bits_arb, r);
    green_bits = format_attribute(system, pbuffer_dc, format, ws::green_bits_arb, g);
    blue_bits = format_attribute(system, pbuffer_dc, format, ws::blue_bits_arb, b);
    alpha_bits = format_attribute(system, pbuffer_dc, format, ws::alpha_bits_arb, a);
    depth_bits = format_attribute(system, pbuffer_dc, format, ws::depth_bits_arb, 0);
    stencil_bits = format_attribute(system, pbuffer_dc, format, ws::stencil_bits_arb, 0);
    return true;
}

bool RenderTexture::Invalidate() {
    is_float = false;
    is_rectangle = false;
    initialized = false;
    has_depth_buffer = false;
    has_stencil_buffer = false;
    is_mipmapped = false;
    is_anisotropic = false;
    red_bits = green_bits = blue_bits = alpha_bits = 0;
    return release_created(*this);
}

bool RenderTexture::Reset(int width, int height, bool wants_color, bool wants_depth) {
    if (!Invalidate()) return fail_with("RenderTexture::Reset(): failed to invalidate.\n");
    buffer_width = width;
    buffer_height = height;
    wants_color_texture = wants_color;
    wants_depth_texture = wants_depth;
    return true;
}

bool RenderTexture::BeginCapture() {
    if (!initialized) return fail_with("RenderTexture::BeginCapture(): Texture is not initialized!\n");
    ws::backend& system = ws::active();
    saved_dc = system.current_dc();
    saved_context = system.current_context();
    // Render-to-texture mode: the buffer must be free before it is drawn into.
    if (update_mode == 0 && !bind_buffer_images(*this, system, &ws::backend::release_tex_image)) return false;
    // The caller's drawing may still read the textures that this capture
    // overwrites.
    glFinish();
    return system.make_current(pbuffer_dc, pbuffer_context);
}

bool RenderTexture::EndCapture() {
    if (!initialized) return fail_with("RenderTexture::EndCapture(): Texture is not initialized!\n");
    ws::backend& system = ws::active();
    // Render-to-texture mode binds in the caller's context.
    if (update_mode == 0 && (wants_color_texture || wants_depth_texture)) {
        glFinish();  // the buffer's image is complete before it is bound
        if (!system.make_current(saved_dc, saved_context)) return false;
        return bind_buffer_images(*this, system, &ws::backend::bind_tex_image);
    }
    // Copy mode copies in the buffer's own context, which shares the
    // caller's texture names, then goes back.
    if (wants_color_texture) {
        glBindTexture(texture_target, color_texture);
        glCopyTexSubImage2D(texture_target, 0, 0, 0, 0, 0, buffer_width, buffer_height);
    }
    if (wants_depth_texture) {
        glBindTexture(texture_target, depth_texture);
        if (native_depth_texture) {
            glCopyTexSubImage2D(texture_target, 0, 0, 0, 0, 0, buffer_width, buffer_height);
        } else {
            glReadPixels(0, 0, buffer_width, buffer_height, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, depth_copy);
            glTexImage2D(texture_target, 0, GL_LUMINANCE16, buffer_width, buffer_height, 0, GL_LUMINANCE,
                         GL_UNSIGNED_SHORT, depth_copy);
        }
    }
    glFinish();  // the copies are complete before the caller's context reads them
    return system.make_current(saved_dc, saved_context);
}
