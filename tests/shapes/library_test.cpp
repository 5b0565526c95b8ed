// What every module of mesh.generators.shapes shows the host: the module
// table, the description texts, the declared parameters with their defaults,
// one private mesh record per module, and a whole life with hostile inputs.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "module_table_checks.h"
#include "hosted_module.h"
#include "scripted_rand.h"

namespace {

constexpr int all_indices[] = {mesh_shapes_needle, mesh_shapes_random_points, mesh_shapes_rays,
                               mesh_shapes_disc};

TEST(ModuleTable, HoldsFourModules) { EXPECT_EQ(shapes_table::count(), 4); }

TEST(ModuleTable, IndexOutsideTheTableMakesNoModule) {
    for (int index : {-1, 4, 5, 100, INT_MIN, INT_MAX}) EXPECT_EQ(shapes_table::create(index), nullptr) << index;
}

TEST(ModuleTable, EachCallMakesAFreshModuleWithBaseDefaults) {
    for (int index : all_indices) {
        SCOPED_TRACE(index);
        expect_two_fresh_modules(shapes_table::create, index);
    }
}

// The texts replace whatever the host's record held; an empty one keeps no storage.
TEST(Describe, WritesTheModuleTextsExactly) {
    const std::pair<int, module_description_texts> cases[] = {
        {mesh_shapes_needle, {"mesh;vertices;needle", "", "num_points:float,size:float", "mesh:mesh", "mesh:small"}},
        {mesh_shapes_random_points,
         {"mesh;vertices;random_vertices", "", "num_points:float,scaling:float3", "mesh:mesh", "mesh:small"}},
        {mesh_shapes_rays,
         {"mesh;particles;mesh_rays", "A bunch of random triangles with edges alpha = 0",
          "num_rays:float?smooth=-1,center_color:float4", "mesh:mesh", "mesh:small"}},
        {mesh_shapes_disc,
         {"mesh;particles;mesh_disc", "A disc. simple as that.", "num_segments:float", "mesh:mesh", "mesh:small"}},
    };
    for (const auto& [index, texts] : cases) {
        SCOPED_TRACE(texts.module_path);
        expect_description(shapes_table::create, index, texts);
    }
}

struct declaration_case {
    int index;
    std::vector<declared_parameter> inputs;  // in declaration order; the output is always the mesh
};

const declaration_case declarations[] = {
    {mesh_shapes_needle, {{"num_points", 6, {5.0f}}, {"size", 6, {1.0f}}}},
    {mesh_shapes_random_points, {{"num_points", 6, {100.0f}}, {"scaling", 2, {1.0f, 1.0f, 1.0f}}}},
    {mesh_shapes_rays, {{"num_rays", 6, {40.0f}}, {"center_color", 7, {0.5f, 0.5f, 0.5f, 1.0f}}}},
    {mesh_shapes_disc, {{"num_segments", 6, {20.0f}}}},
};

TEST(DeclareParameters, CreatesEachParameterInOrderWithItsDefault) {
    for (const declaration_case& c : declarations) {
        SCOPED_TRACE(c.index);
        hosted_module m(c.index);
        EXPECT_TRUE(m.module->declared);
        expect_declared(m.inputs(), c.inputs);
        expect_declared(m.outputs(), {{"mesh", 9, {}}});
    }
}

// Before its first compute every module already publishes its own, empty record.
TEST(DeclareParameters, PublishesTheModulesOwnEmptyMesh) {
    for (int index : all_indices) {
        hosted_module m(index);
        auto& out = hosted_module::parameter<qel_param_mesh>(m.outputs(), "mesh");
        ASSERT_NE(out.value[0].content, nullptr);
        EXPECT_EQ(out.last_assigned[0].content, out.value[0].content);
        qel_mesh_content& c = m.mesh();
        EXPECT_EQ(c.vertices.capacity, 0u);
        EXPECT_EQ(c.colors.capacity, 0u);
        EXPECT_EQ(c.faces.capacity, 0u);
        EXPECT_EQ(c.trailing_word, 0);
    }
}

TEST(MeshRecord, NoTwoModulesShareOne) {
    std::vector<std::unique_ptr<hosted_module>> modules;
    std::set<qel_mesh_content*> records;
    for (int round = 0; round < 2; ++round)
        for (int index : all_indices) {
            modules.push_back(std::make_unique<hosted_module>(index));
            modules.back()->compute(2);
            records.insert(&modules.back()->mesh());
        }
    EXPECT_EQ(records.size(), modules.size());
}

TEST(MeshRecord, EveryComputeRepublishesTheSameHandle) {
    for (int index : all_indices) {
        hosted_module m(index);
        auto& out = hosted_module::parameter<qel_param_mesh>(m.outputs(), "mesh");
        qel_mesh_content* published = out.value[0].content;
        for (int frame = 0; frame < 3; ++frame) {
            out.updated = false;  // as a host does between frames
            m.compute();
            EXPECT_TRUE(out.updated);
            EXPECT_TRUE(out.valid);
            EXPECT_EQ(out.value[0].content, published);
            EXPECT_EQ(out.last_assigned[0].content, published);
        }
    }
}

// A host that breaks the call order gets no crash: compute before
// declare_parameters or after release_resources does nothing, and a second
// release frees nothing twice (the sanitizer build proves it).
TEST(Lifecycle, OutOfOrderCallsAreHarmless) {
    for (int index : all_indices) {
        scripted_rand::scope draws;
        qel_module* m = shapes_table::create(index);
        m->compute();
        qel_param_list in, out;
        m->declare_parameters(in, out);
        m->compute();
        m->release_resources();
        m->compute();
        m->release_resources();
        destroy_module(m);
        destroy_parameters(in);
        destroy_parameters(out);
    }
}

// Whatever the inputs, the published mesh stays consistent: every face index
// is below the vertex count.
void expect_consistent(qel_mesh_content& c) {
    for (uint32_t f = 0; f < c.faces.count; ++f) {
        const face3& face = c.faces.data[f];
        ASSERT_LT(face.a, c.vertices.count) << "face " << f;
        ASSERT_LT(face.b, c.vertices.count) << "face " << f;
        ASSERT_LT(face.c, c.vertices.count) << "face " << f;
    }
    ASSERT_LE(c.vertices.count, c.vertices.capacity);
    ASSERT_LE(c.faces.count, c.faces.capacity);
}

// Create, declare, many frames of changing and hostile inputs, release,
// destroy: nothing crashes, nothing leaks, nothing is read out of bounds.
TEST(Lifecycle, FullLifeWithHostileInputs) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float counts[] = {7.0f, 0.0f, nan, 12.5f, inf, -inf, 1e30f, -1e30f, -7.0f, 3.0f, 1.0f,
                            2.0f, 60.0f, 0.9f, 25.0f, nan, 5.0f, -0.0f, 1e-30f, 30.0f};
    const float others[] = {1.0f, -2.5f, 0.0f, nan, inf, -inf, 1e30f, 0.25f};
    const char* count_input[] = {"num_points", "num_points", "num_rays", "num_segments"};
    for (int index : all_indices) {
        SCOPED_TRACE(index);
        hosted_module m(index);
        int step = 0;
        for (float count : counts) {
            m.set_input(count_input[index], count);
            const float other = others[step++ % std::size(others)];
            if (index == mesh_shapes_needle) m.set_input("size", other);
            if (index == mesh_shapes_random_points) m.set_input("scaling", other, step % 3);
            if (index == mesh_shapes_rays) m.set_input("center_color", other, step % 4);
            for (int frame = 0; frame < 3; ++frame) {
                m.compute();
                expect_consistent(m.mesh());
            }
        }
    }
}

}  // namespace
