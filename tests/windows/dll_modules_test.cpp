// The seam the behaviour suites run on under Windows: modules made through
// dll_modules.h are the DLL's objects, and redirect_imports finds an import
// by the DLL's name in any case, replaces only the functions named and
// refuses what is no image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "built_plugins.h"
#include "dll_modules.h"
#include "import_redirect.h"

namespace {

// The loaded image that holds `address`, or null.
HMODULE image_holding(const void* address) {
    HMODULE image = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCSTR>(address), &image);
    return image;
}

// A module's code is where its table of virtual operations is.
TEST(DllModules, AreObjectsOfTheDllNotOfTheTestProgram) {
    for (const std::string& library : built_plugins()) {
        SCOPED_TRACE(library);
        ASSERT_GT(dll_module_count(library.c_str()), 0);
        qel_module* m = create_dll_module(library.c_str(), 0);
        ASSERT_NE(m, nullptr);
        const HMODULE dll = GetModuleHandleA((library + ".dll").c_str());
        EXPECT_NE(dll, nullptr);
        EXPECT_EQ(image_holding(*reinterpret_cast<void**>(m)), dll);
        EXPECT_NE(dll, GetModuleHandleA(nullptr));
        m->release_resources();
        destroy_module(m);
    }
}

int other_rand() { return 7; }

TEST(ImportRedirect, ReplacesTheNamedImportsOfTheNamedDllOnly) {
    const HMODULE dll = LoadLibraryA(QEL_PLUGIN_DIR "/mesh.generators.shapes.dll");
    ASSERT_NE(dll, nullptr);
    void* test_rand = reinterpret_cast<void*>(&rand);
    EXPECT_EQ(redirect_imports(dll, "MSVCRT.DLL", {{"no_such_function", test_rand}, {"rand", test_rand}}),
              std::vector<std::string>{"rand"});
    EXPECT_TRUE(redirect_imports(dll, "kernel32.dll", {{"rand", reinterpret_cast<void*>(&other_rand)}}).empty());
    EXPECT_TRUE(redirect_imports(dll, "no_such.dll", {{"rand", reinterpret_cast<void*>(&other_rand)}}).empty());
    FreeLibrary(dll);
}

TEST(ImportRedirect, RefusesWhatIsNoLoadedImage) {
    static const BYTE not_an_image[4096] = {};
    EXPECT_THROW(redirect_imports(reinterpret_cast<HMODULE>(const_cast<BYTE*>(not_an_image)), "msvcrt.dll", {}),
                 std::runtime_error);
}

}  // namespace
