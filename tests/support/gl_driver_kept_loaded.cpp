// Sanitizer builds only: the GL driver is never unloaded, so that what it
// leaves allocated at exit is reported with the driver's name in every frame
// and the suppressions in tests/sanitizer/lsan.supp can tell it from ours
// (a leak from an unloaded library has no name to match). Every other
// library is closed as usual. Test executables export their symbols, so this
// dlclose is the one the GL libraries call too.
#if defined(__SANITIZE_ADDRESS__)
#define QEL_TESTS_KEEP_GL_DRIVER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_TESTS_KEEP_GL_DRIVER 1
#endif
#endif

#ifdef QEL_TESTS_KEEP_GL_DRIVER
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <initializer_list>

namespace {

bool is_gl_driver(const char* path) {
    for (const char* part : {"_dri.so", "libgallium", "libGLX_mesa", "libglapi", "libLLVM"})
        if (path && std::strstr(path, part)) return true;
    return false;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int dlclose(void* handle) {
    using close_function = int (*)(void*);
    static const close_function real_close = reinterpret_cast<close_function>(dlsym(RTLD_NEXT, "dlclose"));
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && is_gl_driver(map->l_name)) return 0;
    return real_close(handle);
}
#endif
