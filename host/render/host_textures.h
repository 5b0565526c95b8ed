// The textures the host makes for texture inputs. No module makes them: the
// host draws its built-in sprites in memory or reads PNG files, and uploads
// them through qel_texture's own create_gl_name() and upload(), with its GL
// context current.
//
//   host_texture_set textures;                                   // context current
//   const qel_texture& dot = textures.upload(soft_dot_image(), "soft_dot");
//   graph.set_input(sprites, "texture", dot);                    // a copy, same GL name
//   ...                                                          // modules released
//   // ~host_texture_set: every GL texture unloaded, context still current
//
// Every upload lands on GL_TEXTURE_2D, also for an image that is not square
// (its mipmaps are built, which scales it), because a texture input is read
// with texture coordinates from 0 to 1, which a rectangle texture does not
// take. The set owns the GL textures; the copies that parameters hold share
// the GL name and must not be used after the set is gone.
#pragma once

#include <deque>
#include <string>

#include "render/image.h"
#include "texture/texture.h"

namespace qel_host {

// Side of the soft dot, in pixels.
constexpr int soft_dot_side = 64;

// A white round dot whose alpha falls smoothly from 1 in the middle to 0 at
// the edge of the circle that fills the square: (1 - r^2)^2 at distance r
// (0 to 1) from the middle, measured at pixel centres; 0 outside the circle.
rgba_image soft_dot_image(int side = soft_dot_side);

class host_texture_set {
public:
    host_texture_set() = default;
    host_texture_set(const host_texture_set&) = delete;
    host_texture_set& operator=(const host_texture_set&) = delete;
    // Unloads every texture; the GL context that made them must be current.
    ~host_texture_set();

    // A new valid GL texture holding `image` (8-bit RGBA, top row first),
    // labelled `label`. The reference stays good while the set lives.
    const qel_texture& upload(const rgba_image& image, const std::string& label);

private:
    std::deque<qel_texture> textures_;  // a deque: references stay put as it grows
};

}  // namespace qel_host
