// The in-memory contract of the sprites library's classes with a table of
// virtual operations (the plain records are pinned by static_asserts in
// their headers): the transform's layout and its one-entry table, and the
// sprite renderer's fields after the module base.
#include <gtest/gtest.h>

#include <type_traits>

#include "offset_in.h"
#include "render_texture/render_texture.h"
#include "sprite_renderer.h"
#include "texture/texture.h"

namespace {

class probe_transform : public qel_transform_obj {
public:
    int applied = 0;
    void apply() override { ++applied; }
};

using apply_slot = void (*)(qel_transform_obj*);
apply_slot slot0(qel_transform_obj* t) { return reinterpret_cast<apply_slot>((*reinterpret_cast<void***>(t))[0]); }

TEST(TransformLayout, TablePointerThenPrevious) {
    qel_transform_neutral t;
    EXPECT_EQ(sizeof(qel_transform_obj), 16u);
    EXPECT_EQ(sizeof(qel_transform_neutral), 16u);
    EXPECT_EQ(offset_in(t, t.previous), 8u);
    EXPECT_FALSE(std::has_virtual_destructor<qel_transform_obj>::value);
    EXPECT_TRUE(std::is_polymorphic<qel_transform_obj>::value);
}

TEST(TransformLayout, TheTablesFirstAndOnlyEntryIsApply) {
    // Slot 0 of a derived class is its apply(); slot 0 of the neutral
    // transform is the base apply(), which forwards to `previous`.
    probe_transform probe;
    slot0(&probe)(&probe);
    EXPECT_EQ(probe.applied, 1);
    qel_transform_neutral neutral;
    neutral.previous = &probe;
    slot0(&neutral)(&neutral);
    EXPECT_EQ(probe.applied, 2);
}

TEST(RenderTargetLayout, HasNoTableAndPinnedSize) {
    EXPECT_FALSE(std::is_polymorphic<RenderTexture>::value);
    EXPECT_EQ(sizeof(RenderTexture), 120u);
    RenderTexture rt(8, 8, true, false);
    EXPECT_EQ(offset_in(rt, rt.initialized), 16u);
    EXPECT_EQ(offset_in(rt, rt.texture_target), 96u);
    EXPECT_EQ(offset_in(rt, rt.color_texture), 100u);
}

// The module's own fields start in the base's tail padding (after
// host_value at 48), as the platform's C++ ABI lays out a derived class.
TEST(SpriteRendererLayout, FieldsFollowTheModuleBaseInOrder) {
    qel_module_plugin m;
    EXPECT_EQ(offset_in(m, m.particle_index), 52u);
    EXPECT_EQ(offset_in(m, m.particlesystem_param), 56u);
    EXPECT_EQ(offset_in(m, m.alpha_param), 64u);
    EXPECT_EQ(offset_in(m, m.size_param), 72u);
    EXPECT_EQ(offset_in(m, m.texture_param), 80u);
    EXPECT_EQ(offset_in(m, m.angle_param), 88u);
    EXPECT_EQ(offset_in(m, m.render_out_param), 96u);
    EXPECT_EQ(offset_in(m, m.current_particlesystem), 104u);
    EXPECT_EQ(offset_in(m, m.current_texture), 112u);
    EXPECT_EQ(sizeof(qel_module_plugin), 120u);
}

}  // namespace
