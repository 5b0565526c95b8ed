#include "dll_modules.h"

#include <windows.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/plugin_library.h"
#include "import_redirect.h"

namespace {

// The module the loaded library's code lies in, found from one of its entry
// points, so that nothing here depends on how the loader keeps its handle.
HMODULE image_of(const qel_host::plugin_library& library) {
    HMODULE image = nullptr;
    const auto entry = reinterpret_cast<LPCSTR>(reinterpret_cast<void*>(library.create_new_module_entry()));
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            entry, &image))
        throw std::runtime_error("no loaded image holds the entry points of " + library.path());
    return image;
}

// Only rand() is redirected: an unredirected srand() would seed msvcrt.dll's
// generator, which is where the test's rand() sends unscripted calls, just
// as on Linux.
const qel_host::plugin_library& loaded(const char* deliverable) {
    static std::map<std::string, std::shared_ptr<qel_host::plugin_library>> libraries;
    std::shared_ptr<qel_host::plugin_library>& library = libraries[deliverable];
    if (!library) {
        library = qel_host::plugin_library::open(qel_host::plugin_path(QEL_PLUGIN_DIR), deliverable);
        redirect_imports(image_of(*library), "msvcrt.dll", {{"rand", reinterpret_cast<void*>(&rand)}});
    }
    return *library;
}

}  // namespace

int dll_module_count(const char* deliverable) { return loaded(deliverable).module_count(); }

qel_module* create_dll_module(const char* deliverable, int index) { return loaded(deliverable).create_module(index); }
