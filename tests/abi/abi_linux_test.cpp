// What only the ELF build of the plug-ins can show: the dynamic symbol
// table of each .so (through nm) and the random source reached through
// symbol interposition (the test program's rand() is the one the plug-ins
// bind to). The Windows build checks its export tables with objdump
// (tests/windows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/module_instance.h"
#include "core/plugin_library.h"
#include "library_expectations.h"
#include "scripted_rand.h"

namespace {

using namespace qel_host;

const std::string plugin_dir = QEL_PLUGIN_DIR;

class BuiltLibraryFile : public ::testing::TestWithParam<std::string> {};

TEST_P(BuiltLibraryFile, ExportsTheTwoEntryPointsAndNothingElseOfOurs) {
    const std::string path = plugin_dir + "/" + GetParam() + ".so";
    const std::string command = std::string(QEL_NM) + " -D --defined-only '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> symbols;
    char line[1024];
    while (fgets(line, sizeof line, pipe)) {
        char address[256], kind[16], name[512];
        if (sscanf(line, "%255s %15s %511s", address, kind, name) == 3) symbols.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0) << command;
    EXPECT_EQ(symbols.count("get_num_modules"), 1u);
    EXPECT_EQ(symbols.count("create_new_module"), 1u);
    const std::set<std::string> linker_made = {"_init", "_fini", "_edata", "_end", "__bss_start"};
    for (const std::string& s : symbols)
        if (s != "get_num_modules" && s != "create_new_module") {
            EXPECT_EQ(linker_made.count(s), 1u) << "exported: " << s;
        }
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BuiltLibraryFile);
INSTANTIATE_TEST_SUITE_P(ThisBuild, BuiltLibraryFile, ::testing::ValuesIn(built_plugins()),
                         [](const auto& info) { return plugin_expectations::test_name_of(info.param); });

TEST(PluginRandomSource, DrawsGoThroughTheProcesssRand) {
    const std::vector<std::string> built = built_plugins();
    if (std::find(built.begin(), built.end(), "mesh.generators.shapes") == built.end())
        GTEST_SKIP() << "the shapes library is not built";
    qel_engine_state state{0, 0.0f};
    auto rays = module_instance::create(plugin_library::open(plugin_dir, "mesh.generators.shapes"), 2, &state);
    rays->declare();
    scripted_rand::scope counting;
    rays->compute();  // first build of 40 rays: 39 rays of two random vertices
    EXPECT_EQ(scripted_rand::calls(), 6u * 39u);
}

}  // namespace
