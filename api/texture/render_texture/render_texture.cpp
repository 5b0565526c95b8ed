// RenderTexture: the record's construction and the two binding operations.
#include "render_texture.h"

#include <GL/glew.h>

// The size precondition is checked in every build type.
#undef NDEBUG
#include <cassert>

namespace {

bool is_power_of_two(int32_t x) { return (x & (x - 1)) == 0; }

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

RenderTexture::~RenderTexture() {}

void RenderTexture::Bind() {
    if (initialized) glBindTexture(texture_target, color_texture);
}

void RenderTexture::BindDepth() {
    if (initialized && wants_depth_texture) glBindTexture(texture_target, depth_texture);
}
