// The GL half of extension_flags, the same whatever the window system: what
// GLEW found for the current context (the host initialises GLEW).
#include "window_gl.h"

#include <GL/glew.h>

namespace window_gl {

extension_flags gl_extension_flags() {
    extension_flags flags;
    flags.gl_arb_depth_texture = GLEW_ARB_depth_texture;
    flags.gl_nv_float_buffer = GLEW_NV_float_buffer;
    flags.gl_ati_texture_float = GLEW_ATI_texture_float;
    flags.gl_nv_texture_rectangle = GLEW_NV_texture_rectangle;
    flags.gl_sgis_generate_mipmap = GLEW_SGIS_generate_mipmap;
    flags.gl_ext_texture_filter_anisotropic = GLEW_EXT_texture_filter_anisotropic;
    return flags;
}

}  // namespace window_gl
