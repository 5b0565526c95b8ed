#include "dll_modules.h"

#include <windows.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "core/plugin_library.h"
#include "import_redirect.h"

namespace {

// Only rand() is redirected: an unredirected srand() would seed msvcrt.dll's
// generator, which is where the test's rand() sends unscripted calls, just
// as on Linux.
const qel_host::plugin_library& loaded(const char* deliverable) {
    static std::map<std::string, std::shared_ptr<qel_host::plugin_library>> libraries;
    std::shared_ptr<qel_host::plugin_library>& library = libraries[deliverable];
    if (!library) {
        library = qel_host::plugin_library::open(qel_host::plugin_path(QEL_PLUGIN_DIR), deliverable);
        const auto image = static_cast<HMODULE>(library->native_handle());
        redirect_imports(image, "msvcrt.dll", {{"rand", reinterpret_cast<void*>(&rand)}});
    }
    return *library;
}

}  // namespace

int dll_module_count(const char* deliverable) { return loaded(deliverable).module_count(); }

qel_module* create_dll_module(const char* deliverable, int index) { return loaded(deliverable).create_module(index); }
