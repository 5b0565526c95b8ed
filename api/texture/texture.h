// qel_texture: the value that texture parameters (type code 5) carry, and the
// texture transform a drawing consumer applies to the GL texture matrix.
//
// Textures come from outside the libraries (the host, or another library), so
// the record below, the transform's one-entry table and the render target's
// record (render_texture/render_texture.h) are shared in memory with code
// built elsewhere. The layouts are pinned at the end of this file.
//
// Ownership: a texture owns the storage of its label and nothing else.
// `transform` and `render_target` are shared by every copy (assignment copies
// the pointers) and destroying a texture frees neither.
//
// Each construction installs a transform of its own: a newly allocated
// qel_transform_neutral (its `previous` null), so that a producer may chain a
// transform onto one texture by setting that texture's `transform->previous`
// without changing any other texture. Copies share it, and no copy knows
// whether another one (perhaps in another library) still points at it, so no
// texture frees it. Instead the library records every neutral transform it
// allocates and frees them all when it is unloaded (or the process ends):
// a transform's table lives in the library that made it, so no transform is
// usable after its library has gone anyway. The record is one pointer per
// construction; constructions happen when parameters and host textures are
// made, not per frame.
//
// The GL-free part (record, constructions, assignment, destruction, neutral
// transform) is texture.cpp, compiled into the framework; the GL operations
// are texture_gl.cpp and the render-target operations texture_render_target.cpp,
// which only the sprites library, the host and out-of-tree plug-ins that draw
// with textures (the installed qel::texture_gl) link.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dyn_array.h"

class RenderTexture;

// A texture-matrix transform. apply() issues its matrix calls on the current
// GL matrix (the consumer has made it the texture matrix) and forwards to
// `previous`. Other libraries derive from it: the class is an ordinary
// polymorphic class with exactly one virtual operation and no virtual
// destructor, and apply() is always called through the table.
class qel_transform_obj {
public:
    virtual void apply();

    qel_transform_obj* previous = nullptr;  // forwarded to by apply(), may be null

protected:
    constexpr qel_transform_obj() = default;
    ~qel_transform_obj() = default;
};

// The identity: apply() only forwards to `previous`.
class qel_transform_neutral : public qel_transform_obj {
public:
    constexpr qel_transform_neutral() = default;
};

// A new neutral transform, recorded so that it is freed when this library is
// unloaded; what both texture constructors install. Raises std::bad_alloc
// (nothing allocated then) when memory runs out.
qel_transform_neutral* qel_new_neutral_transform();

// How many neutral transforms this library has allocated and still holds.
size_t qel_neutral_transforms_held();

// The image record upload_bitmap() reads; further fields are not read.
struct ram_bitmap {
    int32_t components;     // bytes per pixel, also the GL internal format (1 to 4)
    uint32_t pixel_format;  // GLenum of the pixel data, e.g. GL_RGBA
    int32_t pixel_width;
    int32_t pixel_height;
    unsigned char* pixels;  // pixel_width * pixel_height * components bytes, row after row
};

class qel_texture {
public:
    bool aux_flag;                                // copied by assignment only
    dyn_string label;                             // copied by assignment only
    bool is_valid = false;                        // holds usable content
    RenderTexture* render_target = nullptr;       // stands in for gl_name when set
    qel_transform_obj* transform = nullptr;       // applied to the texture matrix
    float image_width;                            // size of the last upload
    float image_height;
    uint32_t aux_word;                            // copied by assignment only
    uint32_t gl_name = 0;                         // GL texture name, 0 = none
    uint32_t gl_target = 0;                       // GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE or 0
    uint32_t aux_value = 0;                       // copied by assignment only

    // No GL texture, not valid, a new neutral transform of its own.
    // aux_flag, image_width, image_height and aux_word, which the record
    // leaves open at construction, are 0.
    qel_texture();
    qel_texture(uint32_t name, uint32_t target);  // an existing GL texture, valid
    // Copy construction and assignment copy every field; the label as text,
    // the rest as plain values, so both pointers end up shared. No GL call.
    qel_texture(const qel_texture& other);
    qel_texture& operator=(const qel_texture& other);
    ~qel_texture();  // frees the label's storage only

    // GL operations (texture_gl.cpp).
    bool bind();
    void unbind();
    void create_gl_name();
    void upload(const unsigned char* pixels, uint32_t width, uint32_t height, bool mipmaps,
                int32_t components, uint32_t format);
    void upload_bitmap(const ram_bitmap& bitmap, bool mipmaps);
    void texcoord(float s, float t);
    void unload();

    // Render-target operations (texture_render_target.cpp).
    void attach_render_target(int width, int height);
    void reattach_render_target(int width, int height);
    void release_render_target();
    bool begin_capture();
    bool end_capture();
};

static_assert(sizeof(qel_transform_obj) == 16, "transform: table pointer, previous");
static_assert(sizeof(ram_bitmap) == 24 && offsetof(ram_bitmap, pixels) == 16, "bitmap layout");
static_assert(offsetof(qel_texture, aux_flag) == 0, "texture layout");
static_assert(offsetof(qel_texture, label) == 8, "texture layout");
static_assert(offsetof(qel_texture, is_valid) == 32, "texture layout");
static_assert(offsetof(qel_texture, render_target) == 40, "texture layout");
static_assert(offsetof(qel_texture, transform) == 48, "texture layout");
static_assert(offsetof(qel_texture, image_width) == 56, "texture layout");
static_assert(offsetof(qel_texture, image_height) == 60, "texture layout");
static_assert(offsetof(qel_texture, aux_word) == 64, "texture layout");
static_assert(offsetof(qel_texture, gl_name) == 68, "texture layout");
static_assert(offsetof(qel_texture, gl_target) == 72, "texture layout");
static_assert(offsetof(qel_texture, aux_value) == 76, "texture layout");
static_assert(sizeof(qel_texture) == 80, "texture layout");
