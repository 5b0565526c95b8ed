// The shipped plug-in as a host loads it: only the two exports, the module
// table behind them, and draws that reach the process-wide rand().
#include <gtest/gtest.h>

#include <string>

#include "hosted_rig.h"
#include "module.h"
#include "parameter.h"
#include "plugin_loader.h"
#include "scripted_rand.h"

namespace {

plugin_loader::plugin open_fountain() {
    return plugin_loader::open_plugin(std::string(QEL_PLUGIN_DIR) + "/particlesystems.generators.fountain.so");
}

TEST(FountainPlugin, ExportsTheModuleTable) {
    const plugin_loader::plugin plugin = open_fountain();
    auto count = plugin.get_num_modules;
    auto create = plugin.create_new_module;
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(create(3), nullptr);
    EXPECT_EQ(create(-1), nullptr);
    // Nothing of the framework leaks out of the library.
    EXPECT_EQ(plugin.file.symbol("_Z16create_parameterR14qel_param_listiPKcbb"), nullptr);
    EXPECT_EQ(plugin.file.symbol("_Z23create_particles_modulei"), nullptr);

    const char* const paths[] = {"particlesystems;generators;fountain_emitter",
                                 "particlesystems;modifiers;basic_wind_deformer",
                                 "particlesystems;modifiers;size_noise"};
    for (int index = 0; index < 3; ++index) {
        qel_module* m = create(index);
        ASSERT_NE(m, nullptr);
        qel_module_description d;
        m->describe(d);
        EXPECT_TRUE(d.module_path.equals(paths[index]));
        destroy_module(m);
    }
}

TEST(FountainPlugin, EmitterDrawsThroughTheProcessRand) {
    const plugin_loader::plugin plugin = open_fountain();
    scripted_rand::scope draws;
    single_module_rig<> emitter(plugin.create_new_module(0), 0);
    ASSERT_EQ(emitter.out.parameters.count, 1u);
    qel_param_particlesystem* published = emitter.ps_out();

    scripted_rand::always(999);
    emitter.compute();  // the reset: one draw per particle
    EXPECT_EQ(scripted_rand::calls(), 100u);
    ASSERT_EQ(published->value[0].particles->count, 100u);
    EXPECT_EQ(published->value[0].particles->data[42].age, 1.998f);

    emitter.frame(0.5f);  // every parked particle is past its lifetime
    EXPECT_EQ(scripted_rand::calls(), 100u + 800u);
    EXPECT_EQ(published->value[0].timestamp, 1);
}

}  // namespace
