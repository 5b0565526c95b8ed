// The window-system layer on GLX 1.3 pixel buffers.
//
// Implemented: every operation of window_gl::backend.
// Translated: a device context is a GLX surface (display, draw and read
// drawables, configuration); a pixel format is a GLX_FBCONFIG_ID; the
// pixel-format and pixel-buffer lists are read in the Windows binding's
// vocabulary and turned into GLX lists.
// Emulated:
//   - sharing after creation: GLX shares only when a context is created, so
//     share_lists() re-creates a fresh, never-current context sharing with
//     the existing one; the handle stays the same;
//   - binding a pixel buffer as a texture: GLX has no counterpart, so
//     bind_tex_image() copies the buffer's current image into the texture
//     bound in the calling context, through a helper context that shares
//     the caller's texture names and has the buffer as its surface; release
//     leaves that copy in place (the buffer is free to draw into anyway).
// Reported extensions: pixel buffers, pixel formats and render-to-texture
// with GLX 1.3; float buffers only when float pixel-buffer configurations
// exist (Mesa has none); the GL extensions as GLEW found them.
#include "window_gl.h"

#include "glx.h"

#include <cerrno>
#include <list>
#include <vector>

namespace window_gl {

namespace {

struct glx_surface {
    Display* display = nullptr;
    GLXDrawable draw = 0;
    GLXDrawable read = 0;
    GLXFBConfig config = nullptr;  // known for our pixel buffers, looked up for others
};

struct glx_pixel_buffer {
    glx_surface surface;
    GLXPbuffer drawable = 0;
    int texture_target = 0;       // texture_2d_arb or texture_rectangle_nv, 0 = not bindable
    int texture_format = 0;       // texture_rgb(a)_arb or a float format, 0 = colour not bindable
    int depth_texture_format = 0; // texture_depth_component_nv, 0 = depth not bindable
    int mipmap_texture = 0;
    GLXContext copier = nullptr;  // helper context for bind_tex_image
    GLXContext copier_shares = nullptr;
};

struct glx_context_record {
    Display* display = nullptr;
    GLXFBConfig config = nullptr;
    GLXContext context = nullptr;
    bool ever_current = false;
};

constexpr int glx_float_render_bit = GLX_RGBA_FLOAT_BIT_ARB;

class glx_backend final : public backend {
public:
    ~glx_backend() = default;  // at exit the display may be gone: memory only

    WINDOW_GL_BACKEND_OPERATIONS

private:
    glx_surface* find_surface(device_context dc);
    glx_pixel_buffer* find_pbuffer(pbuffer buffer);
    glx_context_record* find_context(gl_context context);
    GLXContext glx_context_of(gl_context context);
    Display* any_display();
    bool has_float_pbuffer_configs(Display* display);
    bool copy_into_bound_texture(glx_pixel_buffer& buffer, int which);

    std::list<glx_surface> foreign_surfaces_;  // callers' surfaces seen by current_dc()
    std::list<glx_pixel_buffer> pbuffers_;
    std::list<glx_context_record> contexts_;
    Display* last_display_ = nullptr;  // for making no context current
};

template <class T, class H>
T* find_in(std::list<T>& records, H handle) {
    for (T& r : records)
        if (static_cast<void*>(&r) == handle) return &r;
    return nullptr;
}

glx_surface* glx_backend::find_surface(device_context dc) {
    if (glx_surface* s = find_in(foreign_surfaces_, dc)) return s;
    for (glx_pixel_buffer& b : pbuffers_)
        if (static_cast<void*>(&b.surface) == dc) return &b.surface;
    return nullptr;
}

void glx_backend::clear_error_code() { errno = 0; }

glx_pixel_buffer* glx_backend::find_pbuffer(pbuffer buffer) { return find_in(pbuffers_, buffer); }

glx_context_record* glx_backend::find_context(gl_context context) { return find_in(contexts_, context); }

// Our records stand for the contexts they hold; any other handle is a
// context the caller made itself.
GLXContext glx_backend::glx_context_of(gl_context context) {
    if (glx_context_record* r = find_context(context)) return r->context;
    return static_cast<GLXContext>(context);
}

Display* glx_backend::any_display() {
    if (Display* d = glXGetCurrentDisplay()) last_display_ = d;
    return last_display_;
}

bool glx_backend::has_float_pbuffer_configs(Display* display) {
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, glx_float_render_bit, None};
    return glx::choose_config(display, attributes) != nullptr;
}

extension_flags glx_backend::extensions() {
    Display* display = any_display();
    if (!display || !glx::has_glx_1_3(display)) return {};
    extension_flags flags = gl_extension_flags();
    flags.wgl_arb_pbuffer = true;
    flags.wgl_arb_pixel_format = true;
    flags.wgl_arb_render_texture = true;  // by copying, see bind_tex_image
    const bool float_buffers = has_float_pbuffer_configs(display);
    flags.wgl_ati_pixel_format_float = float_buffers;
    flags.gl_nv_float_buffer = float_buffers && flags.gl_nv_float_buffer;
    return flags;
}

device_context glx_backend::current_dc() {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable draw = glXGetCurrentDrawable();
    if (!display || !draw) return nullptr;
    last_display_ = display;
    const GLXDrawable read = glXGetCurrentReadDrawable();
    for (glx_pixel_buffer& b : pbuffers_)
        if (b.surface.display == display && b.surface.draw == draw && b.surface.read == read) return &b.surface;
    for (glx_surface& s : foreign_surfaces_)
        if (s.display == display && s.draw == draw && s.read == read) return &s;
    foreign_surfaces_.push_back(glx_surface{display, draw, read, nullptr});
    return &foreign_surfaces_.back();
}

gl_context glx_backend::current_context() {
    GLXContext current = glXGetCurrentContext();
    if (!current) return nullptr;
    for (glx_context_record& r : contexts_)
        if (r.context == current) return &r;
    return current;
}

bool glx_backend::make_current(device_context dc, gl_context context) {
    if (!dc && !context) {
        Display* display = any_display();
        return !display || glx::make_current(display, None, None, nullptr);
    }
    glx_surface* surface = find_surface(dc);
    if (!surface || !context) return false;
    if (!glx::make_current(surface->display, surface->draw, surface->read, glx_context_of(context))) return false;
    last_display_ = surface->display;
    if (glx_context_record* r = find_context(context)) r->ever_current = true;
    return true;
}

gl_context glx_backend::create_context(device_context dc) {
    glx_surface* surface = find_surface(dc);
    if (!surface) return nullptr;
    if (!surface->config) {
        unsigned id = 0;
        glXQueryDrawable(surface->display, surface->draw, GLX_FBCONFIG_ID, &id);
        surface->config = glx::config_by_id(surface->display, int(id));
        if (!surface->config) return nullptr;
    }
    GLXContext context = glx::create_context(surface->display, surface->config, nullptr);
    if (!context) return nullptr;
    contexts_.push_back(glx_context_record{surface->display, surface->config, context, false});
    return &contexts_.back();
}

bool glx_backend::delete_context(gl_context context) {
    glx_context_record* r = find_context(context);
    if (!r) return false;  // not ours to delete
    glx::destroy_context(r->display, r->context);
    contexts_.remove_if([r](const glx_context_record& x) { return &x == r; });
    return true;
}

bool glx_backend::share_lists(gl_context existing, gl_context fresh) {
    glx_context_record* r = find_context(fresh);
    if (!r || r->ever_current || !existing) return false;
    GLXContext shared = glx::create_context(r->display, r->config, glx_context_of(existing));
    if (!shared) return false;
    glx::destroy_context(r->display, r->context);
    r->context = shared;
    return true;
}

// A pixel-format list in the Windows binding's words as a GLX list; false
// for an attribute GLX cannot express.
bool translate_pixel_format(const int* list, std::vector<int>& glx_list) {
    bool floating = false;
    for (int i = 0; list && list[i] != 0; i += 2) {
        const int value = list[i + 1];
        switch (list[i]) {
        case red_bits_arb: glx_list.insert(glx_list.end(), {GLX_RED_SIZE, value}); break;
        case green_bits_arb: glx_list.insert(glx_list.end(), {GLX_GREEN_SIZE, value}); break;
        case blue_bits_arb: glx_list.insert(glx_list.end(), {GLX_BLUE_SIZE, value}); break;
        case alpha_bits_arb: glx_list.insert(glx_list.end(), {GLX_ALPHA_SIZE, value}); break;
        case depth_bits_arb: glx_list.insert(glx_list.end(), {GLX_DEPTH_SIZE, value}); break;
        case stencil_bits_arb: glx_list.insert(glx_list.end(), {GLX_STENCIL_SIZE, value}); break;
        case draw_to_pbuffer_arb:
            if (value) glx_list.insert(glx_list.end(), {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT});
            break;
        case float_components_nv: floating = floating || value != 0; break;
        case pixel_type_arb: floating = floating || value == type_rgba_float_ati; break;
        // Any buffer can be bound: binding copies (see bind_tex_image).
        case bind_to_texture_rgb_arb:
        case bind_to_texture_rgba_arb:
        case bind_to_texture_rectangle_rgb_nv:
        case bind_to_texture_rectangle_rgba_nv:
        case bind_to_texture_depth_nv:
        case bind_to_texture_rectangle_depth_nv:
        case bind_to_texture_rectangle_float_r_nv:
        case bind_to_texture_rectangle_float_rg_nv:
        case bind_to_texture_rectangle_float_rgb_nv:
        case bind_to_texture_rectangle_float_rgba_nv: break;
        default: return false;
        }
    }
    glx_list.insert(glx_list.end(), {GLX_RENDER_TYPE, floating ? glx_float_render_bit : GLX_RGBA_BIT, None});
    return true;
}

// The GLX attribute answering a pixel-format attribute, 0 when none does.
int glx_attribute_for(int attribute) {
    switch (attribute) {
    case red_bits_arb: return GLX_RED_SIZE;
    case green_bits_arb: return GLX_GREEN_SIZE;
    case blue_bits_arb: return GLX_BLUE_SIZE;
    case alpha_bits_arb: return GLX_ALPHA_SIZE;
    case depth_bits_arb: return GLX_DEPTH_SIZE;
    case stencil_bits_arb: return GLX_STENCIL_SIZE;
    default: return 0;
    }
}

bool glx_backend::choose_pixel_format(device_context dc, const int* int_attributes, const float* float_attributes,
                                      unsigned max_formats, int* formats, unsigned* count) {
    glx_surface* surface = find_surface(dc);
    if (!surface || !count || (float_attributes && float_attributes[0] != 0)) return false;
    std::vector<int> glx_list;
    if (!translate_pixel_format(int_attributes, glx_list)) return false;
    *count = 0;
    if (max_formats == 0) return true;
    if (GLXFBConfig config = glx::choose_config(surface->display, glx_list.data())) {
        formats[0] = glx::config_attribute(surface->display, config, GLX_FBCONFIG_ID);
        *count = 1;
    }
    return true;
}

bool glx_backend::get_pixel_format_attributes(device_context dc, int format, int layer, unsigned attribute_count,
                                              const int* attributes, int* values) {
    glx_surface* surface = find_surface(dc);
    if (!surface || layer != 0) return false;
    GLXFBConfig config = glx::config_by_id(surface->display, format);
    if (!config) return false;
    for (unsigned i = 0; i < attribute_count; ++i) {
        const int glx_attribute = glx_attribute_for(attributes[i]);
        if (!glx_attribute) return false;
        values[i] = glx::config_attribute(surface->display, config, glx_attribute);
    }
    return true;
}

pbuffer glx_backend::create_pbuffer(device_context dc, int format, int width, int height, const int* attributes) {
    glx_surface* caller = find_surface(dc);
    if (!caller || width <= 0 || height <= 0) return nullptr;
    glx_pixel_buffer buffer;
    bool largest = false;
    for (int i = 0; attributes && attributes[i] != 0; i += 2) {
        const int value = attributes[i + 1];
        switch (attributes[i]) {
        case pbuffer_largest_arb: largest = value != 0; break;
        case texture_target_arb: buffer.texture_target = value; break;
        case texture_format_arb: buffer.texture_format = value; break;
        case mipmap_texture_arb: buffer.mipmap_texture = value; break;
        case depth_texture_format_nv: buffer.depth_texture_format = value; break;
        default: return nullptr;
        }
    }
    Display* display = caller->display;
    GLXFBConfig config = glx::config_by_id(display, format);
    if (!config) return nullptr;
    buffer.drawable = glx::create_pbuffer(display, config, width, height, largest);
    if (!buffer.drawable) return nullptr;
    buffer.surface = glx_surface{display, buffer.drawable, buffer.drawable, config};
    pbuffers_.push_back(buffer);
    return &pbuffers_.back();
}

device_context glx_backend::get_pbuffer_dc(pbuffer buffer) {
    glx_pixel_buffer* b = find_pbuffer(buffer);
    return b ? &b->surface : nullptr;
}

int glx_backend::release_pbuffer_dc(pbuffer buffer, device_context dc) {
    glx_pixel_buffer* b = find_pbuffer(buffer);
    return b && dc == &b->surface ? 1 : 0;
}

bool glx_backend::destroy_pbuffer(pbuffer buffer) {
    glx_pixel_buffer* b = find_pbuffer(buffer);
    if (!b) return false;
    Display* display = b->surface.display;
    if (b->copier) glx::destroy_context(display, b->copier);
    glx::destroy_pbuffer(display, b->drawable);
    pbuffers_.remove_if([b](const glx_pixel_buffer& x) { return &x == b; });
    return true;
}

bool glx_backend::query_pbuffer(pbuffer buffer, int attribute, int* value) {
    glx_pixel_buffer* b = find_pbuffer(buffer);
    if (!b || !value) return false;
    unsigned size = 0;
    switch (attribute) {
    case pbuffer_width_arb: glXQueryDrawable(b->surface.display, b->drawable, GLX_WIDTH, &size); *value = int(size); return true;
    case pbuffer_height_arb: glXQueryDrawable(b->surface.display, b->drawable, GLX_HEIGHT, &size); *value = int(size); return true;
    case texture_target_arb: *value = b->texture_target; return true;
    case texture_format_arb: *value = b->texture_format; return true;
    case mipmap_texture_arb: *value = b->mipmap_texture; return true;
    default: return false;
    }
}

// The GL internal format a bound buffer's image gets.
GLenum internal_format_for(int texture_format) {
    switch (texture_format) {
    case texture_rgb_arb: return GL_RGB8;
    case texture_float_r_nv: return GL_FLOAT_R32_NV;
    case texture_float_rg_nv: return GL_FLOAT_RG32_NV;
    case texture_float_rgb_nv: return GL_FLOAT_RGB32_NV;
    case texture_float_rgba_nv: return GL_FLOAT_RGBA32_NV;
    case texture_depth_component_nv: return GL_DEPTH_COMPONENT;
    default: return GL_RGBA8;
    }
}

bool glx_backend::bind_tex_image(pbuffer buffer, int which) {
    glx_pixel_buffer* b = find_pbuffer(buffer);
    if (!b || b->texture_target == 0) return false;
    if (which == front_left_arb && b->texture_format == 0) return false;
    if (which == depth_component_nv && b->depth_texture_format == 0) return false;
    if (which != front_left_arb && which != depth_component_nv) return false;
    return copy_into_bound_texture(*b, which);
}

// In the caller's context the texture is bound; the copy is made in a helper
// context sharing the caller's names, reading from the buffer, and the
// caller's context, surface and read surface are current again afterwards.
bool glx_backend::copy_into_bound_texture(glx_pixel_buffer& b, int which) {
    Display* display = b.surface.display;
    GLXContext caller = glXGetCurrentContext();
    if (!caller || glXGetCurrentDisplay() != display) return false;
    const GLXDrawable caller_draw = glXGetCurrentDrawable(), caller_read = glXGetCurrentReadDrawable();
    const bool rectangle = b.texture_target == texture_rectangle_nv;
    const GLenum target = rectangle ? GL_TEXTURE_RECTANGLE_NV : GL_TEXTURE_2D;
    GLint texture = 0;
    glGetIntegerv(rectangle ? GL_TEXTURE_BINDING_RECTANGLE_NV : GL_TEXTURE_BINDING_2D, &texture);
    glFinish();  // the caller's drawing, if any, is in before the copy reads

    if (!b.copier || b.copier_shares != caller) {
        if (b.copier) glx::destroy_context(display, b.copier);
        b.copier = glx::create_context(display, b.surface.config, caller);
        b.copier_shares = b.copier ? caller : nullptr;
        if (!b.copier) return false;
    }
    unsigned width = 0, height = 0;
    glXQueryDrawable(display, b.drawable, GLX_WIDTH, &width);
    glXQueryDrawable(display, b.drawable, GLX_HEIGHT, &height);
    bool copied = glx::make_current(display, b.drawable, b.drawable, b.copier);
    if (copied) {
        glBindTexture(target, GLuint(texture));
        const int format = which == front_left_arb ? b.texture_format : b.depth_texture_format;
        glCopyTexImage2D(target, 0, internal_format_for(format), 0, 0, GLsizei(width), GLsizei(height), 0);
        copied = glGetError() == GL_NO_ERROR;
        glFinish();  // the caller's context reads a complete image
    }
    const bool restored = glx::make_current(display, caller_draw, caller_read, caller);
    return copied && restored;
}

bool glx_backend::release_tex_image(pbuffer buffer, int which) {
    return find_pbuffer(buffer) != nullptr && (which == front_left_arb || which == depth_component_nv);
}

glx_backend& platform_backend() {
    static glx_backend instance;
    return instance;
}

backend* chosen_backend = nullptr;

}  // namespace

backend& active() { return chosen_backend ? *chosen_backend : platform_backend(); }

void use(backend* chosen) { chosen_backend = chosen; }

}  // namespace window_gl
