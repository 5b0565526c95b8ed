// A module's life through the host, and the errors of modules that throw:
// each is caught and reported with the module's name.
#include <gtest/gtest.h>

#include <string>

#include "core/host_error.h"
#include "core/module_instance.h"
#include "core/plugin_library.h"

namespace {

using namespace qel_host;

// Indices of the test plug-in's modules.
enum { compute_throws, declare_throws, describe_throws, create_throws, answers_null };

class ModuleInstance : public ::testing::Test {
protected:
    std::shared_ptr<const plugin_library> lib = plugin_library::open(HOST_FIXTURE_PLUGIN_DIR, "faulty_modules");
    qel_engine_state state{0, 0.0f};

    std::unique_ptr<module_instance> make(int index) { return module_instance::create(lib, index, &state); }
};

TEST_F(ModuleInstance, CreatePointsTheModuleAtTheEngineStateAndDescribesIt) {
    auto m = make(compute_throws);
    EXPECT_EQ(&m->module().engine_state[0], &state);
    EXPECT_EQ(m->name(), "test;faults;compute_throws");
    EXPECT_EQ(m->texts().input_spec, "size:float");
    EXPECT_EQ(m->texts().component_kind, "mesh:small");
    EXPECT_FALSE(m->is_declared());
}

TEST_F(ModuleInstance, DeclareFillsTheHostOwnedListsOnce) {
    auto m = make(compute_throws);
    m->declare();
    EXPECT_TRUE(m->is_declared());
    EXPECT_TRUE(m->module().declared);
    ASSERT_NE(m->input("size"), nullptr);
    EXPECT_EQ(m->input("size")->type_code, 6);
    EXPECT_NE(m->output("mesh"), nullptr);
    EXPECT_EQ(m->input("mesh"), nullptr);
    EXPECT_EQ(m->input("siz"), nullptr);
    EXPECT_THROW(m->declare(), host_error);
    EXPECT_EQ(m->inputs().parameters.count, 1u);
}

TEST_F(ModuleInstance, ExceptionFromComputeIsReportedWithTheModulesName) {
    auto m = make(compute_throws);
    m->declare();
    try {
        m->compute();
        FAIL();
    } catch (const module_error& e) {
        EXPECT_STREQ(e.what(), "module 'test;faults;compute_throws': std::bad_alloc in compute");
        EXPECT_EQ(e.module_name(), "test;faults;compute_throws");
        EXPECT_EQ(e.operation(), "compute");
        EXPECT_EQ(e.reason(), "std::bad_alloc");
    }
    // The host goes on: the module can be released and destroyed normally.
    m->release();
    EXPECT_EQ(m->module().host_number, 2);
}

TEST_F(ModuleInstance, ModuleThatFailsToDeclareNeverRunsAndItsParametersAreFreed) {
    auto m = make(declare_throws);
    try {
        m->declare();
        FAIL();
    } catch (const module_error& e) {
        EXPECT_STREQ(e.what(), "module 'test;faults;declare_throws': declaration failed halfway in declare_parameters");
    }
    EXPECT_FALSE(m->is_declared());
    EXPECT_EQ(m->inputs().parameters.count, 1u);  // host-owned; freed with the instance
    EXPECT_EQ(m->outputs().parameters.count, 1u);
    EXPECT_THROW(m->compute(), host_error);
    EXPECT_THROW(m->declare(), host_error);
}

TEST_F(ModuleInstance, NonStandardExceptionFromDescribeNamesTheModuleByIndex) {
    try {
        make(describe_throws);
        FAIL();
    } catch (const module_error& e) {
        EXPECT_STREQ(e.what(), "module 2 of 'faulty_modules': unknown exception in describe");
    }
}

TEST_F(ModuleInstance, CreateFailuresAreHostErrors) {
    try {
        make(create_throws);
        FAIL();
    } catch (const module_error& e) {
        EXPECT_EQ(e.operation(), "create_new_module");
        EXPECT_EQ(e.reason(), "std::bad_alloc");
    }
    try {
        make(answers_null);
        FAIL();
    } catch (const host_error& e) {
        EXPECT_NE(std::string(e.what()).find("made no module for index 4"), std::string::npos) << e.what();
    }
}

TEST_F(ModuleInstance, ComputeIsRefusedBeforeDeclareAndAfterRelease) {
    auto m = make(compute_throws);
    EXPECT_THROW(m->compute(), host_error);
    m->declare();
    m->release();
    EXPECT_THROW(m->compute(), host_error);
    EXPECT_THROW(m->render_output(), host_error);
}

TEST_F(ModuleInstance, ReleaseRunsOnceHoweverOftenItIsAsked) {
    auto m = make(compute_throws);
    m->declare();
    m->release();
    m->release();
    EXPECT_TRUE(m->is_released());
    EXPECT_EQ(m->module().host_number, 2);  // 1 from construction, +1 per release_resources
}

}  // namespace
