// RenderTexture: an offscreen render target whose image serves as a texture.
//
// The record below is shared in memory: a texture that reaches the sprite
// renderer may carry a render target built by another library, whose
// `initialized`, `texture_target` and Bind() the renderer reads. Field order
// and widths are the contract; the window-system handles are pointer-sized
// and opaque. The class has no virtual operations.
//
// Life: construct (records sizes and wishes) -> Initialize (textures, pixel
// buffer, its context) -> any number of BeginCapture / draw / EndCapture
// cycles, with Bind() in between -> Invalidate (also through Reset, a
// repeated Initialize, or destruction). Every window-system call goes through
// the layer in platform/window_gl (window_gl::active()), so the same logic
// runs on GLX, on Windows and on the tests' fake.
//
// Failures never end the process: a missing extension or a capture on a
// target that is not initialized prints its one-line message on standard
// error and makes the operation return false. A failed Initialize keeps what
// it had created in the record (not initialized); Invalidate or destruction
// releases it, and so does the next Initialize.
#pragma once

#include <cstddef>
#include <cstdint>

using rt_device_context = void*;  // the window system's drawable / device context
using rt_gl_context = void*;      // an OpenGL context
using rt_pbuffer = void*;         // a pixel buffer

class RenderTexture {
public:
    int32_t buffer_width;   // requested, then the real width after Initialize
    int32_t buffer_height;
    bool wants_color_texture;
    bool wants_depth_texture;
    bool native_depth_texture = true;  // GL_ARB_depth_texture present
    int32_t update_mode = 0;           // 0 render-to-texture, 1 copy
    bool initialized = false;
    int32_t red_bits = 0;
    int32_t green_bits = 0;
    int32_t blue_bits = 0;
    int32_t alpha_bits = 0;
    int32_t depth_bits;
    int32_t stencil_bits;
    bool is_float = false;
    bool is_rectangle = false;
    bool has_depth_buffer = false;
    bool has_stencil_buffer = false;
    bool is_mipmapped = false;
    bool is_anisotropic = false;
    rt_device_context pbuffer_dc = nullptr;
    rt_gl_context pbuffer_context = nullptr;
    rt_pbuffer pbuffer = nullptr;
    rt_device_context saved_dc = nullptr;
    rt_gl_context saved_context = nullptr;
    uint32_t texture_target = 0;  // GL_TEXTURE_2D (0x0DE1) or GL_TEXTURE_RECTANGLE (0x84F5)
    uint32_t color_texture = 0;
    uint32_t depth_texture = 0;
    uint16_t* depth_copy = nullptr;  // copy-mode depth values without a native depth texture

    // Records the size and the wishes; creates nothing. Sizes must be > 0.
    RenderTexture(int32_t iWidth, int32_t iHeight, bool wants_color_texture,
                  bool wants_depth_texture);
    ~RenderTexture();  // releases what Initialize created
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;

    bool Initialize(bool share_lists, bool depth_buffer, bool stencil_buffer, bool mipmaps,
                    bool anisotropic, int red_bits, int green_bits, int blue_bits, int alpha_bits,
                    int update_mode);
    bool Invalidate();
    bool Reset(int width, int height, bool wants_color_texture, bool wants_depth_texture);
    // Makes the pixel buffer's context current; false (with a message) when
    // not initialized, or when a window-system step fails.
    bool BeginCapture();
    // Makes the caller's context current again with the image in the textures.
    bool EndCapture();

    // Prints "Error: RenderTexture requires the following unsupported OpenGL
    // extensions: " with the list on the next line and returns false.
    static bool ReportMissingExtensions(const char* extensions);

    // Binds the colour texture when initialized; otherwise no GL call.
    void Bind();
    // Binds the depth texture when initialized with one wanted; otherwise no GL call.
    void BindDepth();
};

static_assert(offsetof(RenderTexture, buffer_height) == 4, "render target layout");
static_assert(offsetof(RenderTexture, wants_color_texture) == 8, "render target layout");
static_assert(offsetof(RenderTexture, wants_depth_texture) == 9, "render target layout");
static_assert(offsetof(RenderTexture, native_depth_texture) == 10, "render target layout");
static_assert(offsetof(RenderTexture, update_mode) == 12, "render target layout");
static_assert(offsetof(RenderTexture, initialized) == 16, "render target layout");
static_assert(offsetof(RenderTexture, red_bits) == 20, "render target layout");
static_assert(offsetof(RenderTexture, alpha_bits) == 32, "render target layout");
static_assert(offsetof(RenderTexture, depth_bits) == 36, "render target layout");
static_assert(offsetof(RenderTexture, stencil_bits) == 40, "render target layout");
static_assert(offsetof(RenderTexture, is_float) == 44, "render target layout");
static_assert(offsetof(RenderTexture, is_anisotropic) == 49, "render target layout");
static_assert(offsetof(RenderTexture, pbuffer_dc) == 56, "render target layout");
static_assert(offsetof(RenderTexture, pbuffer_context) == 64, "render target layout");
static_assert(offsetof(RenderTexture, pbuffer) == 72, "render target layout");
static_assert(offsetof(RenderTexture, saved_dc) == 80, "render target layout");
static_assert(offsetof(RenderTexture, saved_context) == 88, "render target layout");
static_assert(offsetof(RenderTexture, texture_target) == 96, "render target layout");
static_assert(offsetof(RenderTexture, color_texture) == 100, "render target layout");
static_assert(offsetof(RenderTexture, depth_texture) == 104, "render target layout");
static_assert(offsetof(RenderTexture, depth_copy) == 112, "render target layout");
static_assert(sizeof(RenderTexture) == 120, "render target layout");
