// What the loader does the same on every platform; the platform's own calls
// are in plugin_loader_posix.cpp or plugin_loader_win32.cpp.
#include "plugin_loader.h"

namespace plugin_loader {

bool is_plain_library_name(std::string_view name) {
    // The test for ".." is a plain substring search, so "a..b" is refused as well as "../a". The
    // separators are the platform's own: "c:x" passes on POSIX and is refused on Windows.
    return !name.empty() && name.find_first_of(native::path_separators()) == std::string_view::npos &&
           name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

library& library::operator=(library&& other) noexcept {
    if (this != &other) {
        // Closes the library held so far, whose handle would otherwise be lost; without the
        // self-check a self-move would close its own library.
        close();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

plugin open_plugin(const std::string& file, symbol_scope scope) {
    plugin p;
    p.file = library::open(file, scope);
    p.get_num_modules = reinterpret_cast<qel_get_num_modules_fn>(p.file.symbol("get_num_modules"));
    p.create_new_module = reinterpret_cast<qel_create_new_module_fn>(p.file.symbol("create_new_module"));
    // When both are missing, the error names get_num_modules.
    if (!p.get_num_modules || !p.create_new_module) {
        const std::string missing = p.get_num_modules ? "create_new_module" : "get_num_modules";
        throw load_error(file + " does not export " + missing, missing);
    }
    return p;
}

}  // namespace plugin_loader
