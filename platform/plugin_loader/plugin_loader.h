// Opening plug-in libraries and finding their entry points, on the
// platform's dynamic loader.
//
// One API with one file per platform behind it, chosen by CMake:
//   plugin_loader_posix.cpp   dlopen / dlsym / dlclose, reasons from dlerror
//   plugin_loader_win32.cpp   LoadLibrary / GetProcAddress / FreeLibrary,
//                             reasons from FormatMessage
// What does not depend on the platform (which names are plain, resolving
// both entry points, what a failure says) is written once, in
// plugin_loader.cpp.
//
// How to use it:
//   std::string file = dir + "/" + name + std::string(plugin_loader::library_suffix());
//   plugin_loader::plugin p = plugin_loader::open_plugin(file);
//   int count = p.get_num_modules();
//   qel_module* m = p.create_new_module(0);
//   ... the library stays loaded while p.file lives ...
//
// Rules, the same on every platform:
//   - a library name is plain: not empty, no path separator of the platform,
//     no "..", no NUL; the file of library <name> is <name><library_suffix()>;
//   - a library is opened with every reference bound at once, so a missing
//     dependency fails the open, not a later call;
//   - a failure is a load_error whose text is one line: the system's reason
//     (naming the file), or which entry point the file does not export.
//
// What it does not do: search folders (host/core/plugin_path.h does), or
// keep a library loaded past the life of its `library` object.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "plugin_entry.h"

namespace plugin_loader {

// ".so" on POSIX, ".dll" on Windows.
std::string_view library_suffix();

// True for a name that may be looked up in a plug-in folder: it can only
// ever name a file inside that folder.
bool is_plain_library_name(std::string_view name);

// Local (the default) keeps a library's symbols to itself; global offers them
// to every library loaded later (POSIX's RTLD_GLOBAL), the least forgiving
// way a host can load plug-ins. Windows has one scope: a DLL's exports are
// only ever found through its own handle.
enum class symbol_scope { local, global };

class load_error : public std::runtime_error {
public:
    explicit load_error(const std::string& reason, std::string missing_export = {})
        : std::runtime_error(reason), missing_export_(std::move(missing_export)) {}
    // The entry point the file lacks; empty when the file could not be loaded.
    const std::string& missing_export() const { return missing_export_; }

private:
    std::string missing_export_;
};

// An open library, closed when the object is destroyed (move only).
class library {
public:
    library() = default;
    // Opens `file`; throws load_error with the system's reason.
    static library open(const std::string& file, symbol_scope scope = symbol_scope::local);

    library(library&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    library& operator=(library&& other) noexcept;
    library(const library&) = delete;
    library& operator=(const library&) = delete;
    ~library() { close(); }

    // The address of the exported symbol `name`, or null.
    void* symbol(const char* name) const;
    // dlopen's handle on POSIX, the HMODULE on Windows; null when nothing is open.
    void* native_handle() const { return handle_; }

private:
    explicit library(void* handle) : handle_(handle) {}
    void close() noexcept;

    void* handle_ = nullptr;
};

// A module library: the open file and its two entry points.
struct plugin {
    library file;
    qel_get_num_modules_fn get_num_modules = nullptr;
    qel_create_new_module_fn create_new_module = nullptr;
};

// Opens `file` and resolves get_num_modules and create_new_module under their
// plain names. Throws load_error when the file cannot be loaded or lacks
// either entry point (the library is closed again).
plugin open_plugin(const std::string& file, symbol_scope scope = symbol_scope::local);

namespace native {
// Defined by each platform's file: the characters that separate the parts of
// a path (so a plain name holds none of them).
std::string_view path_separators();
}  // namespace native

}  // namespace plugin_loader
