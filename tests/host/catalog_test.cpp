// Listing a plug-in directory: failing libraries and modules are listed with
// their errors, the rest as usual.
#include <gtest/gtest.h>

#include "core/catalog.h"

namespace {

using namespace qel_host;

TEST(Catalog, ListsWhatWorksAndTheErrorsOfWhatDoesNot) {
    const std::vector<library_entry> libs = catalog_directory(HOST_FIXTURE_PLUGIN_DIR);
    ASSERT_EQ(libs.size(), 2u);
    EXPECT_EQ(libs[0].name, "faulty_modules");
    EXPECT_EQ(libs[1].name, "no_create_export");
    EXPECT_NE(libs[1].error.find("does not export create_new_module"), std::string::npos) << libs[1].error;

    const library_entry& faulty = libs[0];
    EXPECT_TRUE(faulty.error.empty());
    EXPECT_EQ(faulty.module_count, 8);
    ASSERT_EQ(faulty.modules.size(), 8u);

    // Module 0 declares fine (it only throws when computed).
    const module_entry& ok = faulty.modules[0];
    EXPECT_TRUE(ok.error.empty()) << ok.error;
    EXPECT_TRUE(ok.problems.empty());
    EXPECT_EQ(ok.texts.module_path, "test;faults;compute_throws");
    ASSERT_EQ(ok.parameters.size(), 2u);
    EXPECT_EQ(ok.parameters[0].name, "size");
    EXPECT_EQ(ok.parameters[0].dir, direction::input);
    EXPECT_EQ(ok.parameters[0].type, "float");
    EXPECT_TRUE(ok.parameters[0].listed);
    EXPECT_EQ(ok.parameters[0].default_value.numbers, std::vector<float>{1.0f});
    EXPECT_EQ(ok.parameters[1].name, "mesh");
    EXPECT_EQ(ok.parameters[1].dir, direction::output);
    EXPECT_EQ(ok.parameters[1].default_value.what, value_summary::kind::none);  // never set

    for (int index : {1, 2, 3, 4}) EXPECT_FALSE(faulty.modules[index].error.empty()) << index;
    EXPECT_NE(faulty.modules[1].error.find("declaration failed halfway"), std::string::npos);
}

// Listing makes no GL context: every module is created and declared without
// one (a module that needs one in declare_parameters is listed as failing).
TEST(Catalog, CreatesAndDeclaresModulesWithoutAGlContext) {
    const library_entry faulty = catalog_library(HOST_FIXTURE_PLUGIN_DIR, "faulty_modules");
    ASSERT_EQ(faulty.modules.size(), 8u);
    const module_entry& probe = faulty.modules[7];
    EXPECT_NE(probe.error.find("no GL context was current while the module was created"), std::string::npos)
        << probe.error;
}

}  // namespace
