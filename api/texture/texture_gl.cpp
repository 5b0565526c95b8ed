// The GL operations of qel_texture: binding for consumers, names, uploads and
// texture coordinates for producers. Only the sprites library, the host and
// out-of-tree plug-ins that draw with textures link this part (library
// qel_texture_gl, installed as qel::texture_gl); it reads GLEW's extension
// flags and never initialises GLEW.
#include <GL/glew.h>
#include <GL/glu.h>

#include <cstring>
#include <memory>
#include <new>

#include "number.h"
#include "render_texture/render_texture.h"
#include "texture.h"

static_assert(GL_TEXTURE_RECTANGLE_EXT == 0x84F5, "the rectangle target of the texture record");

namespace {

// The target an upload goes to, and whether it builds mipmaps: mipmaps and
// square images use GL_TEXTURE_2D; other images the rectangle target when
// the extension is there, else GL_TEXTURE_2D through mipmap building, which
// scales them.
struct upload_target {
    GLenum target;
    bool mipmaps;
};

upload_target choose_upload_target(uint32_t width, uint32_t height, bool mipmaps) {
    if (mipmaps) return {GL_TEXTURE_2D, true};
    // 0 / 0 is NaN and w / 0 infinite: neither counts as square.
    if (double(width) / double(height) == 1.0) return {GL_TEXTURE_2D, false};
    if (GLEW_EXT_texture_rectangle) return {GL_TEXTURE_RECTANGLE_EXT, false};
    return {GL_TEXTURE_2D, true};
}

// The image with its rows in reverse order: the first source row becomes the
// last row GL receives, which GL places at the top (t near 1). Null pixels
// stay null (GL then allocates the texture without content). A size whose
// byte count does not fit raises bad_alloc.
std::unique_ptr<unsigned char[]> rows_reversed(const unsigned char* pixels, uint32_t width, uint32_t height,
                                               int32_t components) {
    if (!pixels) return nullptr;
    const size_t bytes_per_pixel = components > 0 ? size_t(components) : 0;
    const size_t row_bytes = size_t(width) * bytes_per_pixel;
    if (row_bytes != 0 && size_t(height) > SIZE_MAX / row_bytes) throw std::bad_alloc();
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[row_bytes * height]);
    for (uint32_t r = 0; r < height; ++r)
        std::memcpy(buffer.get() + size_t(r) * row_bytes, pixels + size_t(height - 1 - r) * row_bytes, row_bytes);
    return buffer;
}

}  // namespace

bool qel_texture::bind() {
    if (render_target) {
        // The render target's colour texture stands in for ours; what this
        // path returns means nothing and nobody reads it.
        render_target->Bind();
        if (render_target->initialized) glEnable(render_target->texture_target);
        return render_target->initialized;
    }
    if (gl_name == 0) return false;
    glEnable(gl_target);
    glBindTexture(gl_target, gl_name);
    return true;
}

// Only disables the target: texture name 0 is never bound.
void qel_texture::unbind() {
    if (render_target) {
        if (render_target->initialized) glDisable(render_target->texture_target);
        return;
    }
    if (gl_name != 0) glDisable(gl_target);
}

void qel_texture::create_gl_name() {
    glGenTextures(1, &gl_name);
    gl_target = GL_TEXTURE_2D;
}

void qel_texture::upload(const unsigned char* pixels, uint32_t width, uint32_t height, bool mipmaps,
                         int32_t components, uint32_t format) {
    const upload_target choice = choose_upload_target(width, height, mipmaps);
    gl_target = choice.target;
    std::unique_ptr<unsigned char[]> buffer = rows_reversed(pixels, width, height, components);

    const GLboolean was_enabled = glIsEnabled(gl_target);
    glEnable(gl_target);
    glBindTexture(gl_target, gl_name);
    // The minifying filter stays linear also when mipmaps are built.
    glTexParameteri(gl_target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(gl_target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (choice.mipmaps)
        gluBuild2DMipmaps(gl_target, components, GLint(width), GLint(height), format, GL_UNSIGNED_BYTE, buffer.get());
    else
        glTexImage2D(gl_target, 0, components, GLsizei(width), GLsizei(height), 0, format, GL_UNSIGNED_BYTE,
                     buffer.get());
    buffer.reset();

    image_width = float(width);
    image_height = float(height);
    if (!was_enabled) glDisable(gl_target);
    is_valid = true;
}

void qel_texture::upload_bitmap(const ram_bitmap& bitmap, bool mipmaps) {
    upload(bitmap.pixels, uint32_t(bitmap.pixel_width), uint32_t(bitmap.pixel_height), mipmaps, bitmap.components,
           bitmap.pixel_format);
}

// Rectangle textures take pixel coordinates: the products are truncated
// toward zero (a product with no 32-bit integer, NaN included, gives 0).
void qel_texture::texcoord(float s, float t) {
    if (gl_target == GL_TEXTURE_RECTANGLE_EXT)
        glTexCoord2i(truncate_to_int32(s * image_width), truncate_to_int32(t * image_height));
    else
        glTexCoord2f(s, t);
}

void qel_texture::unload() {
    if (gl_name == 0) return;
    glDeleteTextures(1, &gl_name);
    gl_name = 0;
    gl_target = 0;
    is_valid = false;
}
