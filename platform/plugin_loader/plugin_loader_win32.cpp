// The loader on Windows (LoadLibrary), for the Windows build.
#include "plugin_loader.h"

#include <windows.h>

#include <algorithm>

namespace plugin_loader {

namespace {

// FormatMessage's text for the thread's last error, on one line.
std::string last_error_text() {
    const DWORD code = GetLastError();
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = text ? text : "error " + std::to_string(code);
    LocalFree(text);
    std::replace(message.begin(), message.end(), '\r', ' ');
    std::replace(message.begin(), message.end(), '\n', ' ');
    while (!message.empty() && message.back() == ' ') message.pop_back();
    return message;
}

}  // namespace

std::string_view library_suffix() { return ".dll"; }

// Windows paths also separate with '\' and name drives with ':'.
std::string_view native::path_separators() { return "/\\:"; }

// LoadLibrary binds every import at once; the scope has no meaning here.
library library::open(const std::string& file, symbol_scope) {
    std::string windows_path = file;
    std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
    if (HMODULE module = LoadLibraryA(windows_path.c_str())) return library(module);
    throw load_error(file + ": " + last_error_text());  // named as dlerror names it
}

void* library::symbol(const char* name) const {
    if (!handle_) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void library::close() noexcept {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

}  // namespace plugin_loader
