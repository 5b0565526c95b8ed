/*
 * Draws a soft dot in memory and turns images into GL textures that stay in one set until its
 * destructor unloads them.
 */
#include "render/host_textures.h"

#include <GL/gl.h>

namespace qel_host {

rgba_image soft_dot_image(int side) {
    rgba_image image(side, side);
    const double half = side / 2.0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dx = (x + 0.5 - half) / half, dy = (y + 0.5 - half) / half;
            const double r2 = dx * dx + dy * dy;
            // With side 2, each pixel centre has r2 = 0.25 + 0.25 = 0.5, so alpha is 0.25 and is
            // stored as 64.
            const double alpha = r2 < 1.0 ? (1.0 - r2) * (1.0 - r2) : 0.0;
            uint8_t* p = image.at(x, y);
            p[0] = p[1] = p[2] = 255;
            p[3] = uint8_t(alpha * 255.0 + 0.5);
        }
    return image;
}

host_texture_set::~host_texture_set() {
    for (qel_texture& t : textures_) t.unload();
}

const qel_texture& host_texture_set::upload(const rgba_image& image, const std::string& label) {
    // Added to the set before any GL work, so the destructor also unloads an entry whose upload
    // threw.
    qel_texture& t = textures_.emplace_back();
    t.label = label.c_str();
    t.create_gl_name();
    const bool square = image.width == image.height;
    t.upload(image.pixels.data(), uint32_t(image.width), uint32_t(image.height), !square, 4, GL_RGBA);
    return t;
}

}  // namespace qel_host
