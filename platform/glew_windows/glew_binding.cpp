// The GLEW names the Windows build uses, defined and bound here (see
// glew_binding.h). Each list below is the one place a name is added.
#include <windows.h>

#include <GL/glew.h>
#include <GL/wglew.h>

#include <cstring>

// GL extensions whose GLEW flag a library reads: GLEW's flag __GLEW_<name>
// is true when GL_<name> is in the context's extension string.
#define QEL_GL_EXTENSION_FLAGS(X) \
    X(EXT_texture_rectangle)      \
    X(ARB_depth_texture)          \
    X(NV_float_buffer)            \
    X(ATI_texture_float)          \
    X(NV_texture_rectangle)       \
    X(SGIS_generate_mipmap)       \
    X(EXT_texture_filter_anisotropic)

// WGL extensions: __WGLEW_<name> is true when WGL_<name> is in the string
// of wglGetExtensionsStringARB for the current device context.
#define QEL_WGL_EXTENSION_FLAGS(X) \
    X(ARB_extensions_string)       \
    X(ARB_pbuffer)                 \
    X(ARB_pixel_format)            \
    X(ARB_render_texture)          \
    X(ATI_pixel_format_float)

// WGL entry points: __wglew<name> of GLEW's pointer type, from wglGetProcAddress.
#define QEL_WGL_ENTRY_POINTS(X)                                     \
    X(PFNWGLGETEXTENSIONSSTRINGARBPROC, GetExtensionsStringARB)     \
    X(PFNWGLCHOOSEPIXELFORMATARBPROC, ChoosePixelFormatARB)         \
    X(PFNWGLGETPIXELFORMATATTRIBIVARBPROC, GetPixelFormatAttribivARB) \
    X(PFNWGLCREATEPBUFFERARBPROC, CreatePbufferARB)                 \
    X(PFNWGLGETPBUFFERDCARBPROC, GetPbufferDCARB)                   \
    X(PFNWGLRELEASEPBUFFERDCARBPROC, ReleasePbufferDCARB)           \
    X(PFNWGLDESTROYPBUFFERARBPROC, DestroyPbufferARB)               \
    X(PFNWGLQUERYPBUFFERARBPROC, QueryPbufferARB)                   \
    X(PFNWGLBINDTEXIMAGEARBPROC, BindTexImageARB)                   \
    X(PFNWGLRELEASETEXIMAGEARBPROC, ReleaseTexImageARB)

#define QEL_DEFINE_GL_FLAG(name) GLboolean __GLEW_##name = GL_FALSE;
#define QEL_DEFINE_WGL_FLAG(name) GLboolean __WGLEW_##name = GL_FALSE;
#define QEL_DEFINE_WGL_ENTRY(type, name) type __wglew##name = nullptr;
QEL_GL_EXTENSION_FLAGS(QEL_DEFINE_GL_FLAG)
QEL_WGL_EXTENSION_FLAGS(QEL_DEFINE_WGL_FLAG)
QEL_WGL_ENTRY_POINTS(QEL_DEFINE_WGL_ENTRY)

namespace {

bool bound = false;

// Whether `name` is one whole word of the space-separated `list`.
bool lists(const char* list, const char* name) {
    if (!list) return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

void bind_for(HDC dc) {
#define QEL_BIND_WGL_ENTRY(type, name) __wglew##name = reinterpret_cast<type>(reinterpret_cast<void*>(wglGetProcAddress("wgl" #name)));
    QEL_WGL_ENTRY_POINTS(QEL_BIND_WGL_ENTRY)

    const char* gl = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
#define QEL_BIND_GL_FLAG(name) __GLEW_##name = lists(gl, "GL_" #name);
    QEL_GL_EXTENSION_FLAGS(QEL_BIND_GL_FLAG)

    const char* wgl = __wglewGetExtensionsStringARB ? __wglewGetExtensionsStringARB(dc) : nullptr;
#define QEL_BIND_WGL_FLAG(name) __WGLEW_##name = lists(wgl, "WGL_" #name);
    QEL_WGL_EXTENSION_FLAGS(QEL_BIND_WGL_FLAG)
    __WGLEW_ARB_extensions_string = __wglewGetExtensionsStringARB != nullptr;
}

}  // namespace

extern "C" void qel_glew_bind_once(void) {
    if (bound) return;
    HDC dc = wglGetCurrentDC();
    if (!wglGetCurrentContext() || !dc) return;
    bind_for(dc);
    bound = true;
}

// What a host's glewInit does, for the copy of the program that calls it.
GLenum GLEWAPIENTRY glewInit(void) {
    qel_glew_bind_once();
    return bound ? GLEW_OK : GLEW_ERROR_NO_GL_VERSION;
}

const GLubyte* GLEWAPIENTRY glewGetErrorString(GLenum error) {
    const char* text = error == GLEW_OK ? "No error" : "no current OpenGL context (make one current first)";
    return reinterpret_cast<const GLubyte*>(text);
}
