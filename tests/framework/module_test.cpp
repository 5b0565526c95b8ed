// The module base: construction values and the defaults of the operations
// that no module overrides.
#include <gtest/gtest.h>

#include "module.h"

namespace {

// Overrides nothing but declare_parameters, so every other operation called on it is the base's
// own.
class bare_module : public qel_module {
public:
    void declare_parameters(qel_param_list&, qel_param_list&) override { declared = true; }
};

// host_number starts at 1, not 0, and engine_state is null until the host sets it, so a module
// cannot read the engine's state while being constructed.
TEST(ModuleBase, ConstructionValues) {
    bare_module m;
    EXPECT_EQ(m.engine_state, nullptr);
    EXPECT_EQ(m.host_text.count, 0u);
    EXPECT_EQ(m.host_text.data, nullptr);
    EXPECT_EQ(m.host_text.increment, 100u);
    EXPECT_EQ(m.host_number, 1);
    EXPECT_FALSE(m.declared);
    EXPECT_FALSE(m.host_flag);
}

TEST(ModuleBase, HostOperationDefaults) {
    bare_module m;
    qel_module& base = m;
    EXPECT_EQ(base.host_check_a(), 1);
    EXPECT_EQ(base.host_check_b(), 0);
    EXPECT_EQ(base.host_check_c(), 1);
    dyn_string msg = base.host_message();
    EXPECT_EQ(msg.count, 0u);
    EXPECT_EQ(msg.data, nullptr);
    EXPECT_EQ(msg.increment, 100u);
}

TEST(ModuleBase, SetHostValueChangesOnlyHostValue) {
    bare_module m;
    m.host_text = "kept";
    m.set_host_value(42);
    EXPECT_EQ(m.host_value, 42);
    EXPECT_EQ(m.host_number, 1);
    EXPECT_FALSE(m.declared);
    EXPECT_FALSE(m.host_flag);
    EXPECT_TRUE(m.host_text.equals("kept"));
}

// The table of virtual operations holds no destructor, so destruction through a base pointer goes
// through destroy_module and not a plain delete. bare_module adds no fields, which leaves the
// base's text as the storage to be freed.
TEST(ModuleBase, DestroyedThroughTheBasePartFreesHostText) {
    qel_module* m = new bare_module;
    m->host_text = "freed with the base part";
    destroy_module(m);  // LeakSanitizer proves the text went with it
}

// The text is filled beforehand, so a default that cleared or replaced it would show.
TEST(ModuleDescription, DescribeDefaultWritesNothing) {
    bare_module m;
    qel_module_description d;
    d.description_text = "host's";
    m.describe(d);
    EXPECT_TRUE(d.description_text.equals("host's"));
    EXPECT_EQ(d.module_path.count, 0u);
}

}  // namespace
