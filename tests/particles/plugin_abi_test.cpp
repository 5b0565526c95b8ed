// The shipped plug-in as a host loads it: only the two exports, the module
// table behind them, and draws that reach the process-wide rand().
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "hosted_rig.h"
#include "module.h"
#include "parameter.h"
#include "plugin_entry.h"
#include "scripted_rand.h"

namespace {

const std::string plugin_path = std::string(QEL_PLUGIN_DIR) + "/particlesystems.generators.fountain.so";

struct loaded_plugin {
    void* handle = dlopen(plugin_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ~loaded_plugin() {
        if (handle) dlclose(handle);
    }
    template <typename F>
    F entry(const char* name) {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
};

TEST(FountainPlugin, ExportsTheModuleTable) {
    loaded_plugin plugin;
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    auto count = plugin.entry<qel_get_num_modules_fn>("get_num_modules");
    auto create = plugin.entry<qel_create_new_module_fn>("create_new_module");
    ASSERT_NE(count, nullptr);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(create(3), nullptr);
    EXPECT_EQ(create(-1), nullptr);
    // Nothing of the framework leaks out of the library.
    EXPECT_EQ(dlsym(plugin.handle, "_Z16create_parameterR14qel_param_listiPKcbb"), nullptr);
    EXPECT_EQ(dlsym(plugin.handle, "_Z23create_particles_modulei"), nullptr);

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
    loaded_plugin plugin;
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    auto create = plugin.entry<qel_create_new_module_fn>("create_new_module");
    scripted_rand::scope draws;
    qel_engine_state engine{0, 0.0f};
    qel_param_list in, out;
    qel_module* emitter = create(0);
    emitter->engine_state = &engine;
    emitter->declare_parameters(in, out);
    ASSERT_EQ(out.parameters.count, 1u);
    auto* published = static_cast<qel_param_particlesystem*>(out.parameters.data[0]);

    scripted_rand::always(999);
    emitter->compute();  // the reset: one draw per particle
    EXPECT_EQ(scripted_rand::calls(), 100u);
    ASSERT_EQ(published->value[0].particles->count, 100u);
    EXPECT_EQ(published->value[0].particles->data[42].age, 1.998f);

    engine.frame_delta = 0.5f;
    emitter->compute();  // every parked particle is past its lifetime
    EXPECT_EQ(scripted_rand::calls(), 100u + 800u);
    EXPECT_EQ(published->value[0].timestamp, 1);

    emitter->release_resources();
    destroy_module(emitter);
    destroy_parameters(in);
    destroy_parameters(out);
}

}  // namespace
