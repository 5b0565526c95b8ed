// The emitter's compute, held to a straightforward reference pass that calls
// at(i) for every index in turn, the array reallocating every `increment`
// elements: from the same starting array and the same draws, both must end
// with the same capacity, count, storage (also beyond `count`) and number of
// draws. (That one growth equals the element-by-element growth is proven in
// tests/framework/run_growth_test.cpp; this proves the emitter's pass: the
// count lowered before a step, not before a reset, and the draws in order.)
#include <gtest/gtest.h>

#include <vector>

#include "module_rig.h"
#include "scripted_rand.h"
#include "spray_emitter.h"

namespace {

struct growth_case {
    const char* what;
    uint32_t capacity;  // of the starting array: 0, or 100 and more
    uint32_t count;     // live at the start, at most `capacity`
    float num_particles;
    bool reset;  // the compute resets instead of stepping
};

const growth_case growth_cases[] = {
    {"empty to one", 0, 0, 1, false},
    {"empty to exactly one increment", 0, 0, 100, false},
    {"empty to one past an increment", 0, 0, 101, false},
    {"empty to several increments", 0, 0, 437, false},
    {"full to one more", 100, 100, 101, false},
    {"full to two increments", 100, 100, 200, false},
    {"full to one past two increments", 100, 100, 201, false},
    {"lowered, then beyond capacity", 100, 40, 250, false},
    {"lowered to zero, then beyond capacity", 150, 0, 151, false},
    {"odd capacity, far beyond", 170, 23, 1234, false},
    {"exactly the capacity", 150, 150, 150, false},
    {"within capacity after lowering", 300, 10, 120, false},
    {"lowering", 300, 280, 75, false},
    {"reset from empty", 0, 0, 345, true},
    {"reset beyond capacity after lowering", 100, 30, 260.5f, true},
    {"reset below count", 200, 180, 50, true},
};

// A starting array whose every stored element, also beyond `count`, is
// distinguishable, and whose ages and lifetimes give some births.
void fill_start(dyn_array<qel_particle>& a, uint32_t capacity, uint32_t count) {
    if (capacity > 0) a.at(capacity - a.increment);  // storage of exactly `capacity`
    ASSERT_EQ(a.capacity, capacity);
    for (uint32_t k = 0; k < capacity; ++k) {
        qel_particle& p = a.data[k];
        p.position = vector3(float(k), -float(k), 0.5f * float(k));
        p.speed = vector3(0.25f, float(k % 7), -1.0f);
        p.color = color4(0.1, 0.2, 0.3, 0.01 * (k % 100));
        p.birth_size = 0.001f * float(k);
        p.size = p.birth_size;
        p.age = 0.01f * float(k % 250);
        p.lifetime = 1.2f;
    }
    a.count = count;
}

std::vector<int> draw_pattern() {
    std::vector<int> draws(1009);  // a prime length, so that rounds do not line up with particles
    for (size_t i = 0; i < draws.size(); ++i) draws[i] = int((i * 7919 + 13) % 32768);
    return draws;
}

// What the emitter's compute must be equal to: every index through at().
void reference_pass(dyn_array<qel_particle>& a, const growth_case& c, float dt,
                    const particles::emission_settings& settings) {
    if (c.reset) {
        for (uint32_t i = 0; float(i) < c.num_particles; ++i) particles::park_particle(a.at(i));
        return;
    }
    const uint32_t n = uint32_t(c.num_particles);
    if (a.count > n) a.count = n;
    for (uint32_t i = 0; i < n; ++i) particles::advance_particle(a.at(i), dt, settings);
}

// Gives the emitter's inputs the values of `s`.
void apply_settings(module_rig& rig, const particles::emission_settings& s) {
    rig.set_float3("emitter_position", s.emitter_position.x, s.emitter_position.y, s.emitter_position.z);
    rig.set_float4("color", s.color.r, s.color.g, s.color.b, s.color.a);
    rig.set_float("speed_x", s.speed_x);
    rig.set_float("speed_y", s.speed_y);
    rig.set_float("speed_z", s.speed_z);
    rig.set_float("particle_size_base", s.size_base);
    rig.set_float("particle_size_random_weight", s.size_random_weight);
    rig.set_float("particle_lifetime_base", s.lifetime_base);
    rig.set_float("particle_lifetime_random_weight", s.lifetime_random_weight);
}

TEST(ParticleGrowth, EmitterComputeEqualsElementByElementGrowth) {
    scripted_rand::scope draws;
    const float dt = 0.7f;
    particles::emission_settings settings;
    settings.emitter_position = vector3(1.0f, 2.0f, 3.0f);
    settings.color = color4(0.9, 0.8, 0.7, 0.6);
    settings.speed_x = 3.0f;
    settings.speed_y = 1.0f;
    settings.speed_z = 0.5f;
    settings.size_base = 0.2f;
    settings.size_random_weight = 0.05f;
    settings.lifetime_base = 1.0f;
    settings.lifetime_random_weight = 0.5f;

    for (const growth_case& c : growth_cases) {
        SCOPED_TRACE(c.what);
        dyn_array<qel_particle> expected(particle_array_increment);
        fill_start(expected, c.capacity, c.count);
        scripted_rand::reset();
        scripted_rand::script(draw_pattern());
        reference_pass(expected, c, dt, settings);
        const uint64_t expected_draws = scripted_rand::calls();

        module_rig rig(emitter_module);
        auto& emitter = *static_cast<qel_module_plugin*>(rig.module);
        fill_start(*emitter.system.particles, c.capacity, c.count);
        emitter.reset_pending = c.reset;
        rig.set_float("num_particles", c.num_particles);
        apply_settings(rig, settings);
        scripted_rand::reset();
        scripted_rand::script(draw_pattern());
        rig.frame(dt);

        const dyn_array<qel_particle>& actual = *emitter.system.particles;
        EXPECT_EQ(scripted_rand::calls(), expected_draws);
        EXPECT_EQ(actual.capacity, expected.capacity);
        EXPECT_EQ(actual.count, expected.count);
        ASSERT_EQ(actual.capacity, expected.capacity);
        for (uint32_t k = 0; k < actual.capacity; ++k)
            ASSERT_TRUE(same_particle(actual.data[k], expected.data[k]))
                << "element " << k << ": " << describe_particle(actual.data[k]) << " instead of "
                << describe_particle(expected.data[k]);
    }
}

}  // namespace
