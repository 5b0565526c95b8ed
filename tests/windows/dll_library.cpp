// The module host's loader (host/core/plugin_library.h) on Windows: a
// plug-in is <directory>\<name>.dll, opened with LoadLibrary and resolved
// with GetProcAddress under the two plain names. Everything else of the
// host's core is the same code on both platforms.
#include "core/plugin_library.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/host_error.h"
#include "core/text.h"

namespace qel_host {

namespace {

std::string last_error_text() {
    const DWORD code = GetLastError();
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = text ? text : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}

template <typename F>
F resolve_entry(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

// Windows paths also separate with '\' and name drives with ':'.
bool is_plain_library_name(std::string_view name) {
    return !name.empty() && name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

// Names (without ".dll") of the plug-ins in `directory`, sorted.
std::vector<std::string> list_plugin_names(const std::string& directory) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, ec))
        if (entry.path().extension() == ".dll") names.push_back(entry.path().stem().string());
    if (ec) throw host_error("cannot read the plug-in folder " + in_quotes(directory) + ": " + ec.message());
    std::sort(names.begin(), names.end());
    return names;
}

// The first folder of the path that holds <name>.dll, or the first folder
// when none does (the load then fails with the system's reason).
std::shared_ptr<plugin_library> plugin_library::open(const plugin_path& plugins, std::string_view name,
                                                     symbol_scope) {
    if (!is_plain_library_name(name))
        throw host_error(in_quotes(name) + " is not a plug-in name: give the library's plain name");
    if (plugins.empty()) throw host_error("no plug-in folder to load " + in_quotes(name) + " from");
    auto file_in = [&](const std::string& place) {
        std::string file = place + "\\" + std::string(name) + ".dll";
        std::replace(file.begin(), file.end(), '/', '\\');
        return file;
    };
    std::string path = file_in(plugins.places().front());
    for (const std::string& place : plugins.places()) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(file_in(place), ec)) {
            path = file_in(place);
            break;
        }
    }

    HMODULE module = LoadLibraryA(path.c_str());
    if (!module)
        throw host_error("plug-in " + in_quotes(name) + " cannot be loaded from " + in_quotes(path) + ": " +
                         last_error_text());
    auto get_num_modules = resolve_entry<qel_get_num_modules_fn>(module, "get_num_modules");
    auto create_new_module = resolve_entry<qel_create_new_module_fn>(module, "create_new_module");
    if (!get_num_modules || !create_new_module) {
        FreeLibrary(module);
        throw host_error("plug-in " + in_quotes(name) + " (" + path + ") does not export " +
                         (get_num_modules ? "create_new_module" : "get_num_modules"));
    }
    std::shared_ptr<plugin_library> library(new plugin_library);
    library->name_ = std::string(name);
    library->path_ = path;
    library->handle_ = module;
    library->get_num_modules_ = get_num_modules;
    library->create_new_module_ = create_new_module;
    return library;
}

plugin_library::~plugin_library() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

int plugin_library::module_count() const {
    const int count = get_num_modules_();
    if (count < 0)
        throw host_error("library " + in_quotes(name_) + ": get_num_modules answered " + std::to_string(count));
    return count;
}

}  // namespace qel_host
