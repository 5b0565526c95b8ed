// A built library opened through the host's loader stays in the process
// while anything made from it lives, and leaves the process once the last
// holder is gone: the library object and every module instance made from
// it. Whether the file is loaded is asked of the system's loader itself
// (dlopen with RTLD_NOLOAD; GetModuleHandle in the Windows build, which runs
// this file against its DLLs).
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <memory>
#include <string>

#include "built_plugins.h"
#include "core/module_instance.h"
#include "core/plugin_library.h"
#include "library_expectations.h"

namespace {

using namespace qel_host;

bool is_loaded(std::string file) {
#ifdef _WIN32
    std::replace(file.begin(), file.end(), '/', '\\');
    return GetModuleHandleA(file.c_str()) != nullptr;
#else
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);  // undoes the reference this question took
    return handle != nullptr;
#endif
}

class LibraryLife : public ::testing::TestWithParam<std::string> {};

TEST_P(LibraryLife, StaysWhileAModuleLivesAndIsUnloadedAfterTheLastHolder) {
    qel_engine_state state{0, 1.0f / 60.0f};
    std::shared_ptr<const plugin_library> library = plugin_library::open(QEL_PLUGIN_DIR, GetParam());
    const std::string file = library->path();
    ASSERT_TRUE(is_loaded(file)) << file;
    std::unique_ptr<module_instance> module = module_instance::create(library, 0, &state);
    module->declare();
    library.reset();
    EXPECT_TRUE(is_loaded(file)) << "the module still holds it";
    module.reset();
    EXPECT_FALSE(is_loaded(file)) << "nothing holds it any more";
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LibraryLife);
INSTANTIATE_TEST_SUITE_P(ThisBuild, LibraryLife, ::testing::ValuesIn(built_plugins()),
                         [](const auto& info) { return plugin_expectations::test_name_of(info.param); });

}  // namespace
