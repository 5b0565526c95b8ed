/*
 * Turns a plug-in name into a loaded library whose module functions can be called, and reports
 * failures on the way as host_error with advice on what to do next. open() refuses names that are
 * not plain, asks the plugin_path for a file, has plugin_loader open it, and passes the resolved
 * functions to from_functions(), which builds the object for file-backed and built-in libraries
 * alike. list_plugin_names() is the directory scan that plugin_path::libraries() uses for its
 * folders.
 */
#include "core/plugin_library.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/host_error.h"
#include "core/text.h"

namespace qel_host {

namespace {

// "the plug-in path offers 'a', 'b' and 3 more", so that a mistyped name
// shows the right one; a folder that cannot be read lists nothing.
std::string offered_libraries(const plugin_path& plugins) {
    std::vector<located_library> found;
    try {
        found = plugins.libraries();
    } catch (const host_error&) {
        return "";
    }
    if (found.empty()) return "the plug-in path offers no library";
    item_list list;
    for (const located_library& library : found) list.add(in_quotes(library.name));
    return "the plug-in path offers " + list.text();
}

// Picks the advice by the kind of mistake. A name that already carries the suffix gets its own
// hint: looking up "shapes.so" would try "shapes.so.so", so telling the user to build something
// would mislead.
std::string not_found_message(const plugin_path& plugins, std::string_view name) {
    const std::string_view plugin_suffix = plugin_loader::library_suffix();
    std::string hint = "build it (cmake --build build) or pass --plugins with the directory that holds it";
    if (is_library_file(name))
        hint = "give the name without '" + std::string(plugin_suffix) + "'";
    std::string offered = offered_libraries(plugins);
    // offered_libraries() answers an empty text when a folder cannot be read. The parentheses are
    // then dropped, and the missing plug-in stays the error that is reported.
    if (!offered.empty()) offered = " (" + offered + ")";
    const std::vector<std::string>& places = plugins.places();
    // With one folder the exact file tried can be named. With several places, or with a single
    // library file as the place, no one file was expected, so the whole path is shown instead.
    if (places.size() == 1 && !is_library_file(places.front()))
        return "plug-in " + in_quotes(name) + " not found: there is no file " +
               shown_path(places.front() + "/" + std::string(name) + std::string(plugin_suffix), '\'') + offered + "; " +
               hint;
    return "plug-in " + in_quotes(name) + " not found on the plug-in path " + shown_path(plugins.text(), '\'') + offered +
           "; " + hint + ", or add its folder to QEL_PLUGIN_PATH";
}

}  // namespace

std::vector<std::string> list_plugin_names(const std::string& directory) {
    namespace fs = std::filesystem;
    const std::string_view plugin_suffix = plugin_loader::library_suffix();
    std::error_code ec;
    // The error_code form keeps the standard library from throwing its own exception here, so
    // callers see host_error for an unreadable folder.
    fs::directory_iterator it(directory, ec);
    if (ec)
        throw host_error("cannot read the plug-in directory " + shown_path(directory, '\'') + " (" + ec.message() +
                         "); pass --plugins with the directory that holds the built " +
                         std::string(plugin_suffix) + " files");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : it) {
        const std::string file = entry.path().filename().string();
        if (!is_library_file(file) || !entry.is_regular_file(ec)) continue;  // follows symbolic links
        // is_library_file() has made sure the file name is longer than the suffix, so the
        // subtraction cannot wrap: "mesh.shapes.so" has 14 characters, less 3 leaves
        // "mesh.shapes".
        std::string name = file.substr(0, file.size() - plugin_suffix.size());
        // Files whose names open() would refuse are left out, so each listed name passes its first
        // check.
        if (is_plain_library_name(name)) names.push_back(std::move(name));
    }
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::shared_ptr<plugin_library> plugin_library::open(const plugin_path& plugins, std::string_view name,
                                                     symbol_scope scope) {
    // Must come before the lookup, because locate() answers a refused name with nothing, and the
    // user would then read "not found" instead of the real reason.
    if (!is_plain_library_name(name))
        throw host_error(in_quotes(name) +
                         " is not a plug-in name: give the library's plain name, such as "
                         "mesh.generators.shapes, without '/' or '..'");

    const std::optional<std::string> found = plugins.locate(name);
    if (!found) throw host_error(not_found_message(plugins, name));
    const std::string& path = *found;

    plugin_loader::plugin loaded;
    try {
        loaded = plugin_loader::open_plugin(path, scope);
    } catch (const plugin_loader::load_error& e) {
        // The loader's exception stands for two situations. With no export named, the file itself
        // could not be opened; with one named, it opened but is no module library, so rebuilding
        // it for this machine would be the wrong advice.
        if (e.missing_export().empty())
            throw host_error("plug-in " + in_quotes(name) + " cannot be loaded: " + e.what() +
                             "; rebuild it as a shared library for this machine (cmake --build build)");
        throw host_error("plug-in " + in_quotes(name) + " (" + shown_path(path) + ") does not export " + e.missing_export() +
                         ": it is not a module library; a plug-in exports get_num_modules and "
                         "create_new_module as extern \"C\" functions");
    }

    // open_plugin resolved both entry points, or it threw above.
    std::shared_ptr<plugin_library> library =
        from_functions(std::string(name), loaded.get_num_modules, loaded.create_new_module);
    library->path_ = path;
    // The open file moves into the library object, so the code behind the two function pointers
    // stays loaded as long as somebody holds that object.
    library->file_ = std::move(loaded.file);
    return library;
}

std::shared_ptr<plugin_library> plugin_library::from_functions(std::string name,
                                                               qel_get_num_modules_fn get_num_modules,
                                                               qel_create_new_module_fn create_new_module) {
    // Checked once here, so module_count() and create_module() can call through the pointers
    // without testing for null.
    if (!get_num_modules || !create_new_module)
        throw host_error("library " + in_quotes(name) + " needs both get_num_modules and create_new_module");
    // The constructor is private, which std::make_shared could not reach, hence the plain new.
    std::shared_ptr<plugin_library> library(new plugin_library);
    library->name_ = std::move(name);
    library->get_num_modules_ = get_num_modules;
    library->create_new_module_ = create_new_module;
    return library;
}

// Function pointers handed out by the entry accessors must not be called once the last holder of a
// file-backed library has let go.
plugin_library::~plugin_library() = default;

// Plug-in code runs inside this call, so whatever it throws is turned into a host_error that names
// the library. Zero passes as a valid count; validate_plugin's count_modules() is what objects to
// it.
int plugin_library::module_count() const {
    int count = 0;
    try {
        count = get_num_modules_();
    } catch (const std::exception& e) {
        throw host_error("library " + in_quotes(name_) + ": get_num_modules failed: " + e.what());
    } catch (...) {
        throw host_error("library " + in_quotes(name_) + ": get_num_modules failed: unknown exception");
    }
    if (count < 0)
        throw host_error("library " + in_quotes(name_) + ": get_num_modules answered " + std::to_string(count) +
                         ", not a module count");
    return count;
}

}  // namespace qel_host
