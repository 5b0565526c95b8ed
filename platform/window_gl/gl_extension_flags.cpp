// The GL half of extension_flags, the same whatever the window system: what
// GLEW found for the current context (the host initialises GLEW).
#include "window_gl.h"

#include <GL/glew.h>

namespace window_gl {

extension_flags gl_extension_flags() {
    extension_flags flags;
    // What the render target reads each for:
    flags.gl_arb_depth_texture = GLEW_ARB_depth_texture;    // a depth texture of its own
    flags.gl_nv_float_buffer = GLEW_NV_float_buffer;        // float buffers, NVIDIA's (rectangles)
    flags.gl_ati_texture_float = GLEW_ATI_texture_float;    // float colour textures, ATI's
    flags.gl_nv_texture_rectangle = GLEW_NV_texture_rectangle;  // rectangle targets
    flags.gl_sgis_generate_mipmap = GLEW_SGIS_generate_mipmap;  // mipmaps of the colour texture
    flags.gl_ext_texture_filter_anisotropic = GLEW_EXT_texture_filter_anisotropic;  // anisotropic filtering
    return flags;
}

}  // namespace window_gl
