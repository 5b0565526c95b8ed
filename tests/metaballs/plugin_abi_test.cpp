// The shipped plug-in, loaded the way the host loads it: by file name, two
// exported entry points, one module driven only through its table of virtual
// operations.
#include <gtest/gtest.h>

#include "hosted_rig.h"
#include "module.h"
#include "plugin_loader.h"

namespace {

// Loads the built shared library and uses it through its two exported functions and the module's
// virtual operations, without linking to the module's class. One test checks the exports, the
// other takes a module from creation through description to a computed mesh.
plugin_loader::plugin open_blobs() { return plugin_loader::open_plugin(QEL_PLUGIN_DIR "/mesh.generators.blobs.so"); }

TEST(MetaballsPlugin, ExportsExactlyTheTwoEntryPoints) {
    const plugin_loader::plugin plugin = open_blobs();
    const auto count = plugin.get_num_modules;
    const auto create = plugin.create_new_module;
    EXPECT_EQ(count(), 1);
    for (int index : {1, -1, 7}) EXPECT_EQ(create(index), nullptr) << index;
    // These are the mangled names of the internal factory function and of a lookup table. A null
    // result shows that the library keeps them out of its exported symbols.
    EXPECT_EQ(plugin.file.symbol("_Z23create_metaballs_modulei"), nullptr);
    EXPECT_EQ(plugin.file.symbol("_ZN9metaballs15neighbour_tableE"), nullptr);
}

TEST(MetaballsPlugin, RunsAWholeModuleLife) {
    const plugin_loader::plugin plugin = open_blobs();
    qel_module* m = plugin.create_new_module(0);
    ASSERT_NE(m, nullptr);
    qel_module_description info;
    m->describe(info);
    EXPECT_TRUE(info.module_path.equals("mesh;solid;metaballs"));
    EXPECT_TRUE(info.output_spec.equals("mesh:mesh"));

    single_module_rig<> rig(m, 0);
    rig.engine.frame_delta = 1.0f / 60.0f;
    ASSERT_EQ(rig.out.parameters.count, 1u);
    auto* mesh = rig.output<qel_param_mesh>("mesh");
    rig.compute(30);
    // Has to hold before the next line, which dereferences the value's content.
    ASSERT_NE(mesh->value_address(), nullptr);
    const qel_mesh_content& c = *mesh->get(0).content;
    EXPECT_GT(c.faces.count, 0u);
    EXPECT_EQ(c.normals.count, c.vertices.count);
}

}  // namespace
