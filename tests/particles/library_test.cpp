// The fountain library's module table, what each module describes and the
// parameters each declares.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "module_table_checks.h"
#include "module_rig.h"
#include "size_noise.h"
#include "spray_emitter.h"
#include "wind_deformer.h"

namespace {

// Reaches the modules by index through fountain_table, either bare or wrapped in a module_rig, and
// compares the table size, the description texts and the declared parameters with literals. No
// test here sets an input or runs a frame, so the parameter state examined is exactly what
// declaring left behind. The last test starts even earlier, with modules that were created but
// never declared.
TEST(FountainLibrary, HoldsThreeModulesAndNothingAtOtherIndices) {
    EXPECT_EQ(fountain_table::count(), 3);
    // Index 3 is the first one past the end. The last value is the smallest int, written as a
    // subtraction because the literal 2147483648 does not fit in an int; negating it would give a
    // wider type, and the braced list needs one common type.
    for (int index : {-1, 3, 4, 1000, -2147483647 - 1}) EXPECT_EQ(fountain_table::create(index), nullptr) << index;
}

TEST(FountainLibrary, SameIndexTwiceGivesIndependentObjects) {
    expect_two_fresh_modules(fountain_table::create, emitter_module);
}

// The adjacent literals join into one string, with breaks in the middle of names and types, so a
// space at a literal's edge is part of the expected text.
const char* const emitter_spec =
    "  num_particles:float,  spatial:complex{    emitter_position:float3,    speed:complex{      "
    "speed_x:float,      speed_y:float,      speed_z:float    },    size:complex{particle_size_base:"
    "float,particle_size_random_weight:float}  },  appearance:complex{    color:float4,    time:complex"
    "{particle_lifetime_base:float,particle_lifetime_random_weight:float}  }  ";

TEST(FountainLibrary, DescribeWritesTheModuleTexts) {
    const char* const system = "particlesystem:particlesystem";
    const std::pair<int, module_description_texts> cases[] = {
        {emitter_module, {"particlesystems;generators;fountain_emitter", "", emitter_spec, system, "particlesystem"}},
        {wind_module,
         {"particlesystems;modifiers;basic_wind_deformer", "", "in_particlesystem:particlesystem,wind:float3", system,
          "particlesystem"}},
        {size_noise_module,
         {"particlesystems;modifiers;size_noise", "Makes particles randomly differ in size.\n",
          "in_particlesystem:particlesystem,strength:float?min=0", system, "particlesystem"}},
    };
    for (const auto& [index, texts] : cases) {
        SCOPED_TRACE(texts.module_path);
        expect_description(fountain_table::create, index, texts);
    }
    // Pins the length of the expected text itself, so a space lost while re-wrapping the literals
    // shows up here. A deliberate change to the text has to change this number too.
    EXPECT_EQ(std::strlen(emitter_spec), 358u);
}

// The eleven are ten inputs and one output. The output has no default to compare, so its record is
// examined field by field below.
TEST(FountainLibrary, EmitterDeclaresItsElevenParametersAndPublishesAnEmptyRecord) {
    module_rig rig(emitter_module);
    EXPECT_TRUE(rig.module->declared);
    expect_declared(rig.in, {
                                {"emitter_position", qel_type_float3, {0, 0, 0}},
                                {"speed_x", qel_type_float, {1}},
                                {"speed_y", qel_type_float, {1}},
                                {"speed_z", qel_type_float, {1}},
                                {"color", qel_type_float4, {1, 1, 1, 1}},
                                {"num_particles", qel_type_float, {100}},
                                {"particle_size_base", qel_type_float, {0.1f}},
                                {"particle_size_random_weight", qel_type_float, {0.01f}},
                                {"particle_lifetime_base", qel_type_float, {2}},
                                {"particle_lifetime_random_weight", qel_type_float, {1}},
                            });
    expect_declared(rig.out, {{"particlesystem", qel_type_particlesystem, {}}});

    auto* emitter = static_cast<qel_module_plugin*>(rig.module);
    // Declaring leaves a reset pending, so the first compute parks particles instead of stepping
    // them.
    EXPECT_TRUE(emitter->reset_pending);
    qel_param_particlesystem* out = rig.ps_out();
    // The output is valid before any compute because the emitter owns its array from declaration
    // on; a downstream module can be connected at once and finds an array with no elements.
    EXPECT_TRUE(out->valid);
    EXPECT_TRUE(out->updated);
    EXPECT_EQ(out->value[0].timestamp, 0);
    EXPECT_EQ(out->last_assigned[0].particles, emitter->system.particles);
    const dyn_array<qel_particle>* array = out->value[0].particles;
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array, emitter->system.particles);
    // No storage exists yet. With an increment of 100, the first element asked for brings storage
    // for 100.
    EXPECT_EQ(array->capacity, 0u);
    EXPECT_EQ(array->count, 0u);
    EXPECT_EQ(array->data, nullptr);
    EXPECT_EQ(array->increment, 100u);
}

TEST(FountainLibrary, ModifiersDeclareInputOutputAndTheirSetting) {
    struct modifier_case {
        int index;
        declared_parameter setting;
    };
    const modifier_case cases[] = {
        {wind_module, {"wind", qel_type_float3, {0, 0, 0}}},
        {size_noise_module, {"strength", qel_type_float, {1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.name);
        module_rig rig(c.index);
        EXPECT_TRUE(rig.module->declared);
        expect_declared(rig.in, {{"in_particlesystem", qel_type_particlesystem, {}}, c.setting});
        expect_declared(rig.out, {{"particlesystem", qel_type_particlesystem, {}}});
        // Neither has a value yet: both stay invalid until the host connects one.
        auto* in = rig.input<qel_param_particlesystem>("in_particlesystem");
        EXPECT_FALSE(in->valid);
        EXPECT_EQ(in->value, nullptr);
        EXPECT_FALSE(rig.ps_out()->valid);
        EXPECT_EQ(rig.ps_out()->value, nullptr);
    }
}

// Operations a careless host might call out of order must not crash.
TEST(FountainLibrary, ComputeAndReleaseBeforeDeclaringDoNothing) {
    // Uses the bare factory, because a module_rig would already have declared the parameters.
    for (int index : {emitter_module, wind_module, size_noise_module}) {
        qel_module* m = fountain_table::create(index);
        m->compute();
        m->release_resources();
        // Releasing twice in a row must be harmless, also when nothing was ever acquired.
        m->release_resources();
        destroy_module(m);
    }
}

}  // namespace
