// The shipped plug-in, loaded the way the host loads it: by file name, two
// exported entry points, one module driven only through its table of virtual
// operations.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "module.h"
#include "plugin_entry.h"

namespace {

struct loaded_plugin {
    void* handle = dlopen(QEL_PLUGIN_DIR "/mesh.generators.blobs.so", RTLD_NOW | RTLD_LOCAL);
    ~loaded_plugin() {
        if (handle) dlclose(handle);
    }
    template <typename F>
    F entry(const char* name) const {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
};

TEST(MetaballsPlugin, ExportsExactlyTheTwoEntryPoints) {
    loaded_plugin plugin;
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    const auto count = plugin.entry<qel_get_num_modules_fn>("get_num_modules");
    const auto create = plugin.entry<qel_create_new_module_fn>("create_new_module");
    ASSERT_NE(count, nullptr);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(count(), 1);
    for (int index : {1, -1, 7}) EXPECT_EQ(create(index), nullptr) << index;
    EXPECT_EQ(dlsym(plugin.handle, "_Z23create_metaballs_modulei"), nullptr);
    EXPECT_EQ(dlsym(plugin.handle, "_ZN9metaballs15neighbour_tableE"), nullptr);
}

TEST(MetaballsPlugin, RunsAWholeModuleLife) {
    loaded_plugin plugin;
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    qel_module* m = plugin.entry<qel_create_new_module_fn>("create_new_module")(0);
    ASSERT_NE(m, nullptr);
    qel_module_description info;
    m->describe(info);
    EXPECT_TRUE(info.module_path.equals("mesh;solid;metaballs"));
    EXPECT_TRUE(info.output_spec.equals("mesh:mesh"));

    qel_param_list in, out;
    qel_engine_state engine{0, 1.0f / 60.0f};
    m->engine_state = &engine;
    m->declare_parameters(in, out);
    ASSERT_EQ(out.parameters.count, 1u);
    auto* mesh = static_cast<qel_param_mesh*>(out.parameters.data[0]);
    for (int frame = 0; frame < 30; ++frame) m->compute();
    ASSERT_NE(mesh->value_address(), nullptr);
    const qel_mesh_content& c = *mesh->get(0).content;
    EXPECT_GT(c.faces.count, 0u);
    EXPECT_EQ(c.normals.count, c.vertices.count);

    m->release_resources();
    destroy_module(m);
    destroy_parameter(out.parameters.data[0]);
}

}  // namespace
