// A module's life through the host, and the errors of modules that throw:
// each is caught and reported with the module's name.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/host_error.h"
#include "core/module_instance.h"
#include "core/plugin_library.h"

namespace {

using namespace qel_host;

// Indices of the test plug-in's modules.
enum { compute_throws, declare_throws, describe_throws, create_throws, answers_null };

// Each test gets its own engine state and library handle. Modules are made as locals of the test
// body, so they are destroyed before `state`, which they point to.
class ModuleInstance : public ::testing::Test {
protected:
    std::shared_ptr<const plugin_library> lib = plugin_library::open(HOST_FIXTURE_PLUGIN_DIR, "faulty_modules");
    qel_engine_state state{0, 0.0f};

    // The enumerators above serve as the index, so their order must match the plug-in's:
    // compute_throws is module 0 and answers_null is module 4.
    std::unique_ptr<module_instance> make(int index) { return module_instance::create(lib, index, &state); }

    // The error, of class E, that making module `index` throws; the test
    // fails (and stops, by the exception) when the module is made instead.
    template <typename E>
    E make_fails(int index) {
        try {
            make(index);
        } catch (const E& e) {
            // Returned by value, because the caught object is gone once the handler ends. Classes
            // derived from E are caught as well; an unrelated exception passes through and fails
            // the test on its own.
            return e;
        }
        ADD_FAILURE() << "module " << index << " was made";
        throw std::logic_error("no error to look at");
    }
};

TEST_F(ModuleInstance, CreatePointsTheModuleAtTheEngineStateAndDescribesIt) {
    auto m = make(compute_throws);
    // Compares addresses: the module must see the host's own state object, not a copy of it.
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
    // An assertion, since the next line dereferences the result.
    ASSERT_NE(m->input("size"), nullptr);
    EXPECT_EQ(m->input("size")->type_code, 6);
    EXPECT_NE(m->output("mesh"), nullptr);
    // Lookup stays within one direction and needs the whole name: "mesh" is an output, so input()
    // gives null, and "siz" does not match "size".
    EXPECT_EQ(m->input("mesh"), nullptr);
    EXPECT_EQ(m->input("siz"), nullptr);
    // The second declare is refused before it adds anything, which is why the count below is still
    // 1.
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
        // The message is put together from the three parts checked below: module name, reason and
        // operation. The reason is the text of the exception the module threw.
        EXPECT_STREQ(e.what(), "module 'test;faults;compute_throws': std::bad_alloc in compute");
        EXPECT_EQ(e.module_name(), "test;faults;compute_throws");
        EXPECT_EQ(e.operation(), "compute");
        EXPECT_EQ(e.reason(), "std::bad_alloc");
    }
    // The host goes on: the module can be released and destroyed normally.
    m->release();
    // 1 from construction and 1 from release_resources, so the release did reach the module after
    // its failed compute.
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
    // A failed declare leaves the module undeclared, but the parameters added before the exception
    // stay in the lists: one input and one output.
    EXPECT_FALSE(m->is_declared());
    EXPECT_EQ(m->inputs().parameters.count, 1u);  // host-owned; freed with the instance
    EXPECT_EQ(m->outputs().parameters.count, 1u);
    EXPECT_THROW(m->compute(), host_error);
    // Declaring again is refused although is_declared() is false: one failed attempt is final for
    // the instance.
    EXPECT_THROW(m->declare(), host_error);
}

// When describe throws, there is no described name to report, so the message uses the index and
// the library name.
TEST_F(ModuleInstance, NonStandardExceptionFromDescribeNamesTheModuleByIndex) {
    EXPECT_STREQ(make_fails<module_error>(describe_throws).what(),
                 "module 2 of 'faulty_modules': unknown exception in describe");
}

TEST_F(ModuleInstance, CreateFailuresAreHostErrors) {
    const module_error thrown = make_fails<module_error>(create_throws);
    EXPECT_EQ(thrown.operation(), "create_new_module");
    EXPECT_EQ(thrown.reason(), "std::bad_alloc");
    // A null result is no exception from the module, yet it must end as a host_error too, with the
    // index in its text.
    const std::string no_module = make_fails<host_error>(answers_null).what();
    EXPECT_NE(no_module.find("made no module for index 4"), std::string::npos) << no_module;
}

// Compute is allowed only between declare and release; either side of that span raises a
// host_error.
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
    // The second call must not reach the module, or the counter below would be 3.
    m->release();
    EXPECT_TRUE(m->is_released());
    EXPECT_EQ(m->module().host_number, 2);  // 1 from construction, +1 per release_resources
}

}  // namespace
