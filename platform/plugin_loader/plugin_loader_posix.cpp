// The loader on POSIX's dynamic loader (dlopen).
#include "plugin_loader.h"

#include <dlfcn.h>

namespace plugin_loader {

std::string_view library_suffix() { return ".so"; }

std::string_view native::path_separators() { return "/"; }

library library::open(const std::string& file, symbol_scope scope) {
    const int flags = RTLD_NOW | (scope == symbol_scope::global ? RTLD_GLOBAL : RTLD_LOCAL);
    if (void* handle = dlopen(file.c_str(), flags)) return library(handle);
    const char* reason = dlerror();  // names the file
    throw load_error(reason ? reason : file + ": unknown dynamic loader error");
}

void* library::symbol(const char* name) const {
    if (!handle_) return nullptr;
    dlerror();  // clears an earlier error, so that a null address can be told from a failure
    void* address = dlsym(handle_, name);
    return dlerror() ? nullptr : address;
}

void library::close() noexcept {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

}  // namespace plugin_loader
