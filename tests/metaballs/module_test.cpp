// qel_module_metaballs as the host drives it: description, declaration,
// frames, publication by shared storage, release; and the factory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "module_table_checks.h"
#include "hosted_rig.h"
#include "metaballs_module.h"
#include "module_table.h"
#include "tested_modules.h"
#include "scripted_rand.h"

namespace {

// Exercises one metaballs module through the shared rig: the factory makes it, frames step it by a
// chosen time delta, and the tests compare the module's own field with the mesh content its output
// publishes. Pointer equality stands for sharing, so a copied array would fail even with equal
// contents. Snapshots of balls, counts and storage show when a step or another instance has left a
// module alone, and scripted random draws make construction repeatable.
constexpr char metaballs_library[] = "mesh.generators.blobs";
using metaballs_table = tested_modules<metaballs_library, metaballs_module_count, create_metaballs_module>;

// The shared host stand-in around the library's one module.
struct hosted_module : hosted_rig<metaballs_table::create, qel_module_metaballs> {
    // Index 0 is the only one the factory accepts.
    hosted_module() : hosted_rig(0) {}
};

TEST(MetaballsModule, DescribesItselfWithFiveTexts) {
    expect_description(metaballs_table::create, 0, {"mesh;solid;metaballs", "", "", "mesh:mesh", "mesh:small"});
}

TEST(MetaballsModule, DeclaresOneValidMeshOutputOnTheEmptyRecord) {
    hosted_module h;
    EXPECT_TRUE(h.module->declared);
    expect_declared(h.in, {});
    // A fatal failure inside a helper only returns from that helper, so the wrapper is needed to
    // stop the test before data[0] is read below.
    ASSERT_NO_FATAL_FAILURE(expect_declared(h.out, {{"mesh", 9, {}}}));
    EXPECT_EQ(h.out.parameters.data[0], h.module->mesh_param);
    EXPECT_EQ(h.module->mesh_param->get(0).content, h.module->mesh.content);
    const qel_mesh_content& c = h.mesh();
    for (uint32_t count : {c.vertices.count, c.normals.count, c.colors.count, c.texcoords.count, c.faces.count,
                           c.spare_a.count, c.spare_b.count})
        EXPECT_EQ(count, 0u);
    EXPECT_EQ(c.vertices.data, nullptr);
    // 40 voxels of 0.05 span 2 units, the cube from -1 to 1.
    EXPECT_EQ(h.module->field.grid_size, 40);
    EXPECT_EQ(h.module->field.voxel_size, 0.05f);
}

TEST(MetaballsModule, FramePublishesTheFieldArraysByStorage) {
    hosted_module h;
    h.frame(1.0f / 60.0f);
    const qel_mesh_content& c = h.mesh();
    const metaballs::metaball_field& f = h.module->field;
    ASSERT_GT(c.vertices.count, 0u);
    EXPECT_EQ(c.vertices.data, f.vertices.data);
    EXPECT_EQ(c.normals.data, f.normals.data);
    EXPECT_EQ(c.texcoords.data, f.texcoords.data);
    EXPECT_EQ(c.faces.data, f.faces.data);
    EXPECT_EQ(c.vertices.capacity, f.vertices.capacity);
    EXPECT_EQ(c.faces.count, uint32_t(f.num_triangles));
    EXPECT_EQ(c.normals.count, c.vertices.count);
    EXPECT_EQ(c.texcoords.count, c.vertices.count);
    for (uint32_t t = 0; t < c.faces.count; ++t) {
        ASSERT_LT(c.faces.data[t].a, c.vertices.count);
        ASSERT_LT(c.faces.data[t].b, c.vertices.count);
        ASSERT_LT(c.faces.data[t].c, c.vertices.count);
    }
    // The counts are unsigned, so one cannot cancel another as negative values could; a zero sum
    // stands for three empty arrays.
    EXPECT_EQ(c.colors.count + c.spare_a.count + c.spare_b.count, 0u);
    EXPECT_EQ(c.colors.data, nullptr);
    EXPECT_EQ(c.trailing_word, 0);
    EXPECT_EQ(c.vertices.increment, 50u);
}

// Snapshot of what a zero step must leave alone.
struct frame_state {
    std::vector<float> balls;
    uint32_t vertices, faces;
    const vector3* data;
    explicit frame_state(hosted_module& h) {
        const auto& field = h.module->field;
        // Takes the whole ball array as raw floats, starting at the first ball's first coordinate.
        // The length comes from sizeof, so balls beyond the active count are compared as well.
        const float* b = &field.balls[0].center.x;
        balls.assign(b, b + sizeof(field.balls) / (sizeof(float)));
        vertices = h.mesh().vertices.count;
        faces = h.mesh().faces.count;
        data = h.mesh().vertices.data;
    }
    bool operator==(const frame_state& o) const {
        // Comparing bits rather than values makes a NaN equal to itself and tells -0 from +0. The
        // data pointer is included, so reallocating the vertices counts as a change even if the
        // counts stay the same.
        return std::memcmp(balls.data(), o.balls.data(), balls.size() * sizeof(float)) == 0 &&
               vertices == o.vertices && faces == o.faces && data == o.data;
    }
};

TEST(MetaballsModule, ZeroOrUnusableStepChangesNothingAndDoesNotSetTheOutput) {
    hosted_module h;
    h.frame(0.25f);
    const frame_state before(h);
    // NaN compares unequal to zero, so a plain test for a zero step would let it through, as it
    // would the infinities.
    for (float dt : {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY}) {
        // Cleared by hand because the real step before the loop sets it, and a stale flag would
        // hide whether this step touched the output.
        h.module->mesh_param->updated = false;
        h.frame(dt);
        EXPECT_FALSE(h.module->mesh_param->updated) << dt;
        EXPECT_TRUE(frame_state(h) == before) << dt;
    }
    // The next real step goes on from where the balls were.
    const metaballs::metaball ball = h.module->field.balls[0];
    h.frame(0.25f);
    // The velocity is the one from before the step, so the ball has to move before its velocity is
    // changed.
    EXPECT_EQ(h.module->field.balls[0].center.x, ball.center.x + 0.25f * ball.velocity.x);
    EXPECT_TRUE(h.module->mesh_param->updated);
}

TEST(MetaballsModule, NegativeStepRunsAFullFrame) {
    hosted_module h;
    h.frame(0.5f);
    h.frame(0.5f);  // under way now
    const metaballs::metaball ball = h.module->field.balls[3];
    h.module->mesh_param->updated = false;
    // Opened after the set-up, so that the draws made while constructing the module stay out of
    // the count checked below.
    scripted_rand::scope draws;
    h.frame(-0.5f);
    const metaballs::metaball& moved = h.module->field.balls[3];
    EXPECT_EQ(moved.center.x, ball.center.x - 0.5f * ball.velocity.x);
    // The timer counts down by the step, so a step of -0.5 raises it by 0.5. No ball then comes
    // due for a new target, which is why no random number is drawn.
    EXPECT_EQ(moved.retarget_time, ball.retarget_time + 0.5f);
    EXPECT_EQ(scripted_rand::calls(), 0u);
    EXPECT_TRUE(h.module->mesh_param->updated);
    EXPECT_GT(h.mesh().faces.count, 0u);
    EXPECT_EQ(h.mesh().vertices.data, h.module->field.vertices.data);
}

TEST(MetaballsModule, TwoInstancesDrawInTurnAndAnimateIndependently) {
    scripted_rand::scope draws;
    std::vector<int> script;
    // The largest value is 95 * 331 = 31445, below 32768, so the remainder never wraps and all 96
    // draws differ. Each instance takes 48, so the second starts at 48 * 331 = 15888 where the
    // first started at 0, and their targets cannot coincide by a repeated script.
    for (int d = 0; d < 96; ++d) script.push_back(d * 331 % 32768);
    scripted_rand::script(script);
    hosted_module first, second;
    EXPECT_EQ(scripted_rand::calls(), 96u);
    EXPECT_NE(first.module->field.balls[0].target.x, second.module->field.balls[0].target.x);
    EXPECT_NE(first.module->mesh.content, second.module->mesh.content);

    first.frame(0.5f);
    // The second instance runs no frame at all, so a difference after the next line could only
    // come from state shared with the first.
    const frame_state untouched(second);
    first.frame(0.5f);
    EXPECT_TRUE(frame_state(second) == untouched);
    EXPECT_NE(first.mesh().faces.count, 0u);
}

// The sanitizer build proves these leave nothing behind.
TEST(MetaballsModule, WholeLifeFreesEverything) {
    const struct {
        int frames;
        float dt;
    } lives[] = {{0, 0.0f}, {3, 0.0f}, {200, 1.0f / 60.0f}, {5, 2.0f}};
    for (const auto& life : lives) {
        hosted_module h;
        for (int f = 0; f < life.frames; ++f) h.frame(life.dt);
    }
    // Released without ever being declared.
    qel_module* m = metaballs_table::create(0);
    // No rig owns this module, so the test makes both calls itself, releasing the resources before
    // destroying the object.
    m->release_resources();
    destroy_module(m);
}

TEST(MetaballsModule, ReleaseFreesArraysGrownOutsideAFrameToo) {
    hosted_module h;
    h.frame(1.0f / 60.0f);
    // A lone ball's radius is about 0.1 times the root of its strength, so 30 gives about 0.55
    // instead of 0.1 at strength 1.
    h.module->field.balls[0].strength = 30.0f;  // a bigger mesh than the one published
    h.module->field.polygonize();
    // Confirms that the vertices really moved to new storage while the published content kept the
    // old pointer. Release must therefore go by the field's own arrays; without the move this test
    // would show nothing.
    EXPECT_NE(h.module->field.vertices.data, h.mesh().vertices.data);
}

TEST(MetaballsModule, OperationsAfterReleaseDoNothing) {
    hosted_module h;
    h.frame(0.1f);
    h.module->release_resources();
    h.frame(0.1f);
    // Null after a further frame means that the frame did not allocate the grid again.
    EXPECT_EQ(h.module->field.energy, nullptr);
    EXPECT_EQ(h.module->field.open_voxels, nullptr);
}

TEST(MetaballsFactory, MakesTheModuleForIndexZeroOnly) {
    EXPECT_EQ(metaballs_table::count(), 1);
    // Negative indices are listed because a check against the upper bound alone would accept them.
    for (int index : {1, 2, -1, 7, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()})
        EXPECT_EQ(metaballs_table::create(index), nullptr) << index;
    expect_two_fresh_modules(metaballs_table::create, 0);
}

// The module's members follow the base part in the contracted order.
TEST(MetaballsModule, MembersFollowTheBasePartInOrder) {
    qel_module_metaballs* m = static_cast<qel_module_metaballs*>(metaballs_table::create(0));
    const char* base = reinterpret_cast<const char*>(m);
    const char* field = reinterpret_cast<const char*>(&m->field);
    const char* output = reinterpret_cast<const char*>(&m->mesh_param);
    const char* mesh = reinterpret_cast<const char*>(&m->mesh);
    // Only a lower bound here, since alignment may put padding between the base part and the
    // field. The two distances after it are exact, so no gap or extra member can slip in.
    EXPECT_GE(size_t(field - base), sizeof(qel_module));
    EXPECT_EQ(size_t(output - field), sizeof(metaballs::metaball_field));
    EXPECT_EQ(size_t(mesh - output), sizeof(void*));
    m->release_resources();
    destroy_module(m);
}

}  // namespace
