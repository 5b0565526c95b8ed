// The fountain library's three modules run as a host graph: emitter, then
// wind, then size noise, connected through the host's value copies. The
// modifiers work on the emitter's own particles in place and pass the very
// same record on; an unconnected modifier publishes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/graph.h"
#include "library_expectations.h"

namespace {

using namespace qel_host;

const char* const fountain = "particlesystems.generators.fountain";

bool fountain_is_built() {
    const std::vector<std::string> built = built_plugins();
    return std::find(built.begin(), built.end(), fountain) != built.end();
}

qel_particlesystem* published(graph& g, instance_id id) {
    auto* out = static_cast<qel_param_particlesystem*>(g.instance(id).output("particlesystem"));
    return out->value_address();
}

class FountainChain : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fountain_is_built()) GTEST_SKIP() << "the fountain library is not built";
        emitter = g.add_module(fountain, 0);
        wind = g.add_module(fountain, 1);
        noise = g.add_module(fountain, 2);
        g.connect(emitter, "particlesystem", wind, "in_particlesystem");
        g.connect(wind, "particlesystem", noise, "in_particlesystem");
        // Particles that stand still on their own and live long, so that
        // every displacement comes from the wind.
        for (const char* speed : {"speed_x", "speed_y", "speed_z"}) g.set_input(emitter, speed, {0.0f});
        g.set_input(emitter, "particle_lifetime_base", {100.0f});
        g.set_input(emitter, "particle_lifetime_random_weight", {0.0f});
        g.set_input(emitter, "particle_size_random_weight", {0.0f});
        g.set_input(wind, "wind", {1.0f, 0.0f, -2.0f});
    }
    void TearDown() override { g.release_all(); }

    graph g{QEL_PLUGIN_DIR};
    instance_id emitter = 0, wind = 0, noise = 0;
};

TEST_F(FountainChain, ModifiersChangeTheEmittersOwnParticlesAndForwardTheSameRecord) {
    g.run_frame(1.0f / 60.0f);  // the emitter only parks its particles
    g.run_frame(3.0f);          // every parked age passes its lifetime of 2: all are born
    g.run_frame(0.5f);

    qel_particlesystem* from_emitter = published(g, emitter);
    qel_particlesystem* from_wind = published(g, wind);
    qel_particlesystem* from_noise = published(g, noise);
    ASSERT_NE(from_emitter, nullptr);
    ASSERT_NE(from_wind, nullptr);
    ASSERT_NE(from_noise, nullptr);
    EXPECT_EQ(from_wind->particles, from_emitter->particles);
    EXPECT_EQ(from_noise->particles, from_emitter->particles);
    EXPECT_EQ(from_noise->timestamp, 2);  // the reset frame publishes no step

    const dyn_array<qel_particle>& particles = *from_emitter->particles;
    ASSERT_EQ(particles.count, 100u);
    bool sizes_differ = false;
    for (uint32_t i = 0; i < particles.count; ++i) {
        const qel_particle& p = particles.data[i];
        SCOPED_TRACE(i);
        // Born at the origin in the frame of dt 3, then carried by the wind
        // for 3 and 0.5 time units: the wind's push stays in the emitter's state.
        EXPECT_EQ(p.position.x, 3.5f);
        EXPECT_EQ(p.position.y, 0.0f);
        EXPECT_EQ(p.position.z, -7.0f);
        EXPECT_EQ(p.speed.x, 0.0f);  // the wind moves positions, never speeds
        // Size noise: a fresh factor in [0, 0.9999] of the birth size.
        EXPECT_EQ(p.birth_size, 0.1f);
        EXPECT_GE(p.size, 0.0f);
        EXPECT_LT(p.size, p.birth_size);
        sizes_differ |= p.size != particles.data[0].size;
    }
    EXPECT_TRUE(sizes_differ);
}

TEST_F(FountainChain, AnInvalidInputTravelsDownTheChain) {
    // A second chain whose wind has no producer: it publishes nothing, and the
    // host's copy makes the size noise behind it see no input either.
    const instance_id lone_wind = g.add_module(fountain, 1);
    const instance_id lone_noise = g.add_module(fountain, 2);
    g.connect(lone_wind, "particlesystem", lone_noise, "in_particlesystem");
    g.run_frame(1.0f / 60.0f);
    g.run_frame(1.0f / 60.0f);
    EXPECT_FALSE(g.instance(lone_wind).output("particlesystem")->valid);
    EXPECT_FALSE(g.instance(lone_noise).input("in_particlesystem")->valid);
    EXPECT_FALSE(g.instance(lone_noise).output("particlesystem")->valid);
    EXPECT_NE(published(g, noise), nullptr);  // the connected chain still runs
}

}  // namespace
