// Loading plug-in libraries.
//
// A plug-in is a shared library <directory>/<name>.so (.dll on Windows) that
// exports get_num_modules and create_new_module under their plain names; the
// platform's loader (platform/plugin_loader) opens it. Library names come
// from outside (the command line, graph files), so only plain names are
// accepted: no path separator, no "..", not empty. A name can therefore never
// reach a file outside the plug-in directory.
//
// A plugin_library stays loaded for as long as anybody holds it; every module
// instance holds the library it came from, so a library is unloaded only after
// the last of its modules has been destroyed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin_path.h"
#include "plugin_entry.h"
#include "plugin_loader.h"

namespace qel_host {

// Local (the default) keeps each library's symbols to itself; global offers
// them to everything loaded later, and tests use it to prove the libraries do
// not bind to each other.
using plugin_loader::symbol_scope;

// True for a name that may be looked up in a plug-in directory.
using plugin_loader::is_plain_library_name;

// Names (without ".so") of the plug-ins in `directory`, sorted. Throws
// host_error when the directory cannot be read.
std::vector<std::string> list_plugin_names(const std::string& directory);

class plugin_library {
public:
    // Opens the <name>.so that `plugins` offers first and resolves
    // both entry points. Throws host_error for a refused name, a missing
    // file, a file the dynamic loader rejects and a missing entry point.
    static std::shared_ptr<plugin_library> open(const plugin_path& plugins, std::string_view name,
                                                symbol_scope scope = symbol_scope::local);

    // A library whose entry points are functions of this program: modules
    // built into the host, and test modules.
    static std::shared_ptr<plugin_library> from_functions(std::string name,
                                                          qel_get_num_modules_fn get_num_modules,
                                                          qel_create_new_module_fn create_new_module);

    plugin_library(const plugin_library&) = delete;
    plugin_library& operator=(const plugin_library&) = delete;
    ~plugin_library();

    const std::string& name() const { return name_; }
    // The file it was loaded from; empty for a library made from functions.
    const std::string& path() const { return path_; }

    // get_num_modules(). Throws host_error if it throws or answers a
    // negative count.
    int module_count() const;

    // create_new_module(index), unguarded: null and exceptions pass through.
    // module_instance::create is the guarded way to make a module.
    qel_module* create_module(int index) const { return create_new_module_(index); }

    qel_get_num_modules_fn get_num_modules_entry() const { return get_num_modules_; }
    qel_create_new_module_fn create_new_module_entry() const { return create_new_module_; }
    // The platform's handle of the open file (dlopen's, or the HMODULE on
    // Windows); null for a library made from functions.
    void* native_handle() const { return file_.native_handle(); }

private:
    plugin_library() = default;

    std::string name_;
    std::string path_;
    plugin_loader::library file_;  // nothing open for a library made from functions
    qel_get_num_modules_fn get_num_modules_ = nullptr;
    qel_create_new_module_fn create_new_module_ = nullptr;
};

}  // namespace qel_host
