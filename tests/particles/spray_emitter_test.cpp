// The spray emitter: its reset, its normal step, births and their draws,
// particle counts, frame deltas, and what lowering and raising the count does
// to the particle array.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "module_rig.h"
#include "scripted_rand.h"
#include "spray_emitter.h"

namespace {

// Drives one emitter through a module_rig, with rand() replaced by scripted draws where values
// matter, and looks at both the published record and the emitter's own array. The first compute is
// a reset that parks particles; later ones step them, giving a birth to each particle past its
// lifetime, unless a negative delta asks for another reset. A reset takes one draw per particle
// and a birth eight, so the call counter tells which path ran. Tests that script draws must do so
// before the frame that uses them.
constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The cast is unchecked: it holds only for a rig built with emitter_module.
qel_module_plugin& emitter_of(module_rig& rig) { return *static_cast<qel_module_plugin*>(rig.module); }
// The array object stays the same when it grows, but its elements move. Fetch data[i] again after
// a frame that may raise the count beyond the capacity.
dyn_array<qel_particle>& particles_of(module_rig& rig) { return *emitter_of(rig).system.particles; }

// Draw results that differ in their unit value: r mod 1000 runs through
// 999, 962, 925, ... and r also exceeds 1000, so the reduction matters.
std::vector<int> distinct_draws(size_t n) {
    std::vector<int> draws(n);
    // Beyond index 864 the unsigned subtraction wraps: 37 * 865 is 32005, six more than 31999, and
    // the result modulo 32768 is 32762. Every value therefore stays within 0 to 32767.
    for (size_t i = 0; i < n; ++i) draws[i] = int((31999 - 37 * i) % 32768);
    return draws;
}

// The whole storage, also the elements beyond `count`.
std::vector<qel_particle> storage_of(const dyn_array<qel_particle>& a) {
    // Uses the capacity and not the count, because particles beyond a lowered count keep their
    // state and can come back.
    return std::vector<qel_particle>(a.data, a.data + a.capacity);
}

void expect_parked(const qel_particle& p, int draw) {
    EXPECT_EQ(p.color.r, 1.0f);
    EXPECT_EQ(p.color.g, 1.0f);
    EXPECT_EQ(p.color.b, 1.0f);
    EXPECT_EQ(p.color.a, 1.0f);
    EXPECT_EQ(p.size, 0.0f);
    EXPECT_EQ(p.position.x, 0.0f);
    EXPECT_EQ(p.position.y, 0.0f);
    EXPECT_EQ(p.position.z, 0.0f);
    EXPECT_EQ(p.speed.x, 0.0f);
    EXPECT_EQ(p.speed.y, 0.0f);
    EXPECT_EQ(p.speed.z, 0.0f);
    EXPECT_EQ(p.age, float(2.0 * unit_of(draw)));
    EXPECT_EQ(p.lifetime, 2.0f);
}

// An emitter after its reset, holding `n` parked particles.
struct reset_emitter : module_rig {
    // The count must be set before the frame, since the pending reset reads it to decide how many
    // to park. The delta is 0, but the reset runs regardless, and the timestamp is still 0
    // afterwards.
    explicit reset_emitter(float n = 100.0f) : module_rig(emitter_module) {
        set_float("num_particles", n);
        frame(0.0f);
    }
};

TEST(SprayEmitter, FirstComputeOnlyResets) {
    scripted_rand::scope draws;
    module_rig rig(emitter_module);
    const std::vector<int> ages = distinct_draws(100);
    scripted_rand::script(ages);
    rig.ps_out()->updated = false;  // a host clears it; the reset must not set the output again

    rig.frame(1.0f / 60.0f);

    EXPECT_EQ(scripted_rand::calls(), 100u);
    // The reset clears its own request, so the next compute steps.
    EXPECT_FALSE(emitter_of(rig).reset_pending);
    EXPECT_FALSE(rig.ps_out()->updated);
    // A reset does not advance the timestamp. The record published on declaring already points to
    // this array, so the parked particles can be seen through it without publishing again.
    EXPECT_EQ(emitter_of(rig).system.timestamp, 0);
    EXPECT_EQ(rig.published().timestamp, 0);
    const dyn_array<qel_particle>& a = particles_of(rig);
    ASSERT_EQ(a.count, 100u);
    EXPECT_EQ(a.capacity, 100u);
    // Serves as the reference for a field the reset leaves alone, so that the test does not repeat
    // the constructor's value.
    const qel_particle fresh;
    for (uint32_t i = 0; i < a.count; ++i) {
        SCOPED_TRACE(i);
        expect_parked(a.data[i], ages[i]);
        // Untouched by the reset: still as constructed.
        EXPECT_EQ(a.data[i].birth_size, 0.0f);
        EXPECT_EQ(a.data[i].random_vector.x, 0.0f);
        EXPECT_EQ(a.data[i].second_color.a, fresh.second_color.a);
    }
}

TEST(SprayEmitter, SecondComputePublishesTimestampOne) {
    reset_emitter rig;
    // Cleared by hand, as nothing else in this test does it; the true below is then the work of
    // the step. Even a frame without elapsed time publishes.
    rig.ps_out()->updated = false;
    rig.frame(0.0f);
    EXPECT_TRUE(rig.ps_out()->updated);
    EXPECT_EQ(rig.published().timestamp, 1);
    EXPECT_EQ(rig.published().particles, emitter_of(rig).system.particles);
    rig.frame(0.0f);
    EXPECT_EQ(rig.published().timestamp, 2);
}

TEST(SprayEmitter, BirthMakesEightDrawsInOrderWithTheStatedFormulas) {
    scripted_rand::scope draws;
    module_rig rig(emitter_module);
    rig.set_float("num_particles", 1.0f);
    scripted_rand::script({999});  // parked at age 1.998, lifetime 2
    rig.frame(0.0f);

    // The inputs differ from each other and from their defaults, so a formula that reads the wrong
    // parameter gives a different result.
    const float px = 1.5f, py = -2.0f, pz = 0.25f;
    const float sx = 2.0f, sy = 4.0f, sz = 0.5f;
    const float size_base = 0.3f, size_weight = 0.05f, life_base = 3.0f, life_weight = 1.5f;
    rig.set_float3("emitter_position", px, py, pz);
    rig.set_float("speed_x", sx);
    rig.set_float("speed_y", sy);
    rig.set_float("speed_z", sz);
    rig.set_float4("color", 0.2f, 0.4f, 0.6f, 0.8f);
    rig.set_float("particle_size_base", size_base);
    rig.set_float("particle_size_random_weight", size_weight);
    rig.set_float("particle_lifetime_base", life_base);
    rig.set_float("particle_lifetime_random_weight", life_weight);

    // size, speed x, y, z, random vector x, y, z, lifetime
    const std::vector<int> birth = {123, 32767, 1000, 4567, 999, 0, 20500, 7};
    // Forgets the draw that the reset used, so that the count below is that of the birth alone.
    scripted_rand::reset();
    scripted_rand::script(birth);
    const float dt = 0.25f;  // 1.998 + 0.25 > 2: born in this step
    rig.frame(dt);

    EXPECT_EQ(scripted_rand::calls(), 8u);
    const qel_particle& p = particles_of(rig).data[0];
    // The unit draw is the remainder modulo 1000 in thousandths: 32767 gives 0.767, 1000 gives 0
    // and 20500 gives 0.5.
    const double u[8] = {unit_of(birth[0]), unit_of(birth[1]), unit_of(birth[2]), unit_of(birth[3]),
                         unit_of(birth[4]), unit_of(birth[5]), unit_of(birth[6]), unit_of(birth[7])};
    // The random weight is the full width of a range centred on the base: 0.3 + 0.05 * 0.123 -
    // 0.025 is 0.28115. The order of the terms and the single rounding must match the emitter,
    // because the comparison is exact.
    const float size = float(double(size_base) + double(size_weight) * u[0] - 0.5 * double(size_weight));
    EXPECT_EQ(p.birth_size, size);
    EXPECT_EQ(p.size, size);
    EXPECT_EQ(p.color.r, 0.2f);
    EXPECT_EQ(p.color.g, 0.4f);
    EXPECT_EQ(p.color.b, 0.6f);
    EXPECT_EQ(p.color.a, 0.8f);
    // Speeds are centred on zero, with the input as the full width. For x this is 2 * 0.767 - 1 =
    // 0.534; for y the unit draw is 0, which gives the lowest value, -2.
    const float speed_x = float(double(sx) * u[1] - 0.5 * double(sx));
    const float speed_y = float(double(sy) * u[2] - 0.5 * double(sy));
    const float speed_z = float(double(sz) * u[3] - 0.5 * double(sz));
    EXPECT_EQ(p.speed.x, speed_x);
    EXPECT_EQ(p.speed.y, speed_y);
    EXPECT_EQ(p.speed.z, speed_z);
    // Maps the unit draw to -1 up to 1: 0.999 gives 0.998, the draw of 0 gives -1, and 0.5 gives
    // 0.
    EXPECT_EQ(p.random_vector.x, float(2.0 * u[4] - 1.0));
    EXPECT_EQ(p.random_vector.y, -1.0f);
    EXPECT_EQ(p.random_vector.z, 0.0f);
    // The last of the eight draws: 3 + 1.5 * 0.007 - 0.75 is 2.2605.
    EXPECT_EQ(p.lifetime, float(double(life_base) + double(life_weight) * u[7] - 0.5 * double(life_weight)));
    // The age starts at 0 and not at this step's delta, although the position below does include
    // the step.
    EXPECT_EQ(p.age, 0.0f);
    // Born at the emitter, then moved by this step's dt * speed.
    EXPECT_EQ(p.position.x, float(double(px) + double(dt) * double(speed_x)));
    // Born at -2 with speed -2, so a quarter of a second brings it to -2.5.
    EXPECT_EQ(p.position.y, float(double(py) + double(dt) * double(speed_y)));
    EXPECT_EQ(p.position.z, float(double(pz) + double(dt) * double(speed_z)));
    EXPECT_EQ(rig.published().timestamp, 1);
}

TEST(SprayEmitter, DefaultInputsGiveBirthsWithinTheirRanges) {
    scripted_rand::scope draws;
    for (int r : {0, 999}) {  // the lowest and highest unit draw
        SCOPED_TRACE(r);
        reset_emitter rig(1.0f);
        scripted_rand::always(r);
        rig.frame(10.0f);  // past every lifetime
        const qel_particle& p = particles_of(rig).data[0];
        // The lower bound can be reached, by a draw of 0, and gets a small tolerance for rounding
        // to float. The upper one cannot: the largest unit draw is 0.999, which gives about
        // 0.10499.
        EXPECT_GE(p.size, 0.095f - 1e-7f);
        EXPECT_LT(p.size, 0.105f);
        for (float s : {p.speed.x, p.speed.y, p.speed.z}) {
            EXPECT_GE(s, -0.5f);
            EXPECT_LT(s, 0.5f);
        }
        EXPECT_GE(p.lifetime, 1.5f);
        EXPECT_LT(p.lifetime, 2.5f);
    }
}

TEST(SprayEmitter, ZeroWidthsGiveExactlyTheBaseValues) {
    scripted_rand::scope draws;
    reset_emitter rig(50.0f);
    rig.set_float("particle_size_random_weight", 0.0f);
    rig.set_float("particle_lifetime_random_weight", 0.0f);
    rig.set_float("speed_x", 0.0f);
    rig.set_float3("emitter_position", 0.75f, 0.0f, 0.0f);
    // Fifty births of eight draws each. They all differ from their neighbours, so a width of 0 has
    // to cancel real variation.
    scripted_rand::script(distinct_draws(400));
    rig.frame(10.0f);
    const dyn_array<qel_particle>& a = particles_of(rig);
    for (uint32_t i = 0; i < a.count; ++i) {
        // With a width of 0 both random terms vanish, so the base comes through without rounding
        // and can be compared exactly.
        EXPECT_EQ(a.data[i].size, 0.1f);
        EXPECT_EQ(a.data[i].lifetime, 2.0f);
        EXPECT_EQ(a.data[i].speed.x, 0.0f);
        EXPECT_EQ(a.data[i].position.x, 0.75f);  // no motion along x
    }
}

// How many particles the reset parks and a normal step keeps, for any count.
struct count_case {
    const char* what;
    float num_particles;
    uint32_t parked;  // by the reset: the whole numbers below the raw value
    uint32_t live;    // in a normal step: truncated toward zero
};

// The two columns differ for fractions: a count of 100.7 parks 101, because index 100 is still
// below it, but keeps 100. NaN and values too large for the count mean no particles at all;
// converting them to an integer unchecked would be undefined, and a loop up to infinity would not
// end. 2^31 is the lowest such value listed.
const count_case count_cases[] = {
    {"whole", 100.0f, 100, 100},
    {"fraction", 100.7f, 101, 100},
    {"below one", 0.5f, 1, 0},
    {"zero", 0.0f, 0, 0},
    {"negative", -5.0f, 0, 0},
    {"negative fraction", -0.5f, 0, 0},
    {"NaN", nan_value, 0, 0},
    {"infinity", infinity, 0, 0},
    {"minus infinity", -infinity, 0, 0},
    {"1e30", 1e30f, 0, 0},
    {"-1e30", -1e30f, 0, 0},
    {"2^31", 2147483648.0f, 0, 0},
};

TEST(SprayEmitter, ResetParksTheWholeNumbersBelowTheRawCount) {
    scripted_rand::scope draws;
    for (const count_case& c : count_cases) {
        SCOPED_TRACE(c.what);
        scripted_rand::reset();
        // A new rig for each case, because only a pending reset takes this path at a delta of 0.
        module_rig rig(emitter_module);
        rig.set_float("num_particles", c.num_particles);
        rig.frame(0.0f);
        EXPECT_EQ(scripted_rand::calls(), c.parked);
        EXPECT_EQ(particles_of(rig).count, c.parked);
        EXPECT_FALSE(emitter_of(rig).reset_pending);
    }
}

TEST(SprayEmitter, NormalStepKeepsTheTruncatedCount) {
    scripted_rand::scope draws;
    for (const count_case& c : count_cases) {
        SCOPED_TRACE(c.what);
        // Always starts with 100 parked particles; the case's count is applied afterwards, so that
        // it meets a normal step and not the reset.
        reset_emitter rig;
        const std::vector<qel_particle> parked = storage_of(particles_of(rig));
        rig.set_float("num_particles", c.num_particles);
        rig.ps_out()->updated = false;
        scripted_rand::reset();
        rig.frame(0.0f);  // no particle is past its lifetime: no draws
        EXPECT_EQ(scripted_rand::calls(), 0u);
        EXPECT_EQ(particles_of(rig).count, c.live);
        // The emitter keeps the truncated count and not the raw input: 100.7 is stored as 100.
        EXPECT_EQ(emitter_of(rig).particle_count, float(c.live));
        EXPECT_EQ(rig.published().timestamp, 1);
        EXPECT_TRUE(rig.ps_out()->updated);
        if (c.live == 0) {  // nothing touched: the storage is as the reset left it
            const std::vector<qel_particle> now = storage_of(particles_of(rig));
            ASSERT_EQ(now.size(), parked.size());
            for (size_t i = 0; i < now.size(); ++i) EXPECT_TRUE(same_particle(now[i], parked[i])) << i;
        }
    }
}

TEST(SprayEmitter, PausedFrameChangesNoParticleButPublishes) {
    scripted_rand::scope draws;
    reset_emitter rig;
    scripted_rand::script(distinct_draws(997));
    for (int i = 0; i < 5; ++i) rig.frame(0.3f);  // some births, some motion
    const std::vector<qel_particle> before = storage_of(particles_of(rig));
    // Negative zero is not less than zero, so it must not trigger the reset that a negative delta
    // does. NaN fails that comparison as well, but must not reach the ages or positions either.
    for (float paused : {0.0f, -0.0f, nan_value}) {  // a NaN delta counts as paused
        scripted_rand::reset();
        rig.ps_out()->updated = false;
        const int32_t stamp = rig.published().timestamp;
        rig.frame(paused);
        EXPECT_EQ(scripted_rand::calls(), 0u);
        EXPECT_EQ(rig.published().timestamp, stamp + 1);
        EXPECT_TRUE(rig.ps_out()->updated);
        const std::vector<qel_particle> after = storage_of(particles_of(rig));
        // Compared bytewise, so even a position that changed from one zero to the other, or became
        // NaN, would be noticed.
        for (size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(same_particle(after[i], before[i])) << i;
    }
}

TEST(SprayEmitter, NegativeFrameDeltaRunsTheResetAgain) {
    scripted_rand::scope draws;
    for (float backwards : {-0.1f, -infinity}) {
        SCOPED_TRACE(backwards);
        reset_emitter rig;
        scripted_rand::script(distinct_draws(991));
        // The eight steps add up to 3.2, beyond the parked lifetime of 2, so every particle has
        // been born at least once and has a birth size and a random vector for the reset to leave
        // alone.
        for (int i = 0; i < 8; ++i) rig.frame(0.4f);
        const std::vector<qel_particle> before = storage_of(particles_of(rig));
        const int32_t stamp = rig.published().timestamp;
        rig.ps_out()->updated = false;

        const std::vector<int> ages = distinct_draws(100);
        scripted_rand::reset();
        scripted_rand::script(ages);
        rig.frame(backwards);

        EXPECT_EQ(scripted_rand::calls(), 100u);
        // The reset keeps the timestamp where it was; it does not start again from 0.
        EXPECT_EQ(emitter_of(rig).system.timestamp, stamp);
        EXPECT_FALSE(rig.ps_out()->updated);
        const dyn_array<qel_particle>& a = particles_of(rig);
        for (uint32_t i = 0; i < a.count; ++i) {
            SCOPED_TRACE(i);
            // These are the same values as after the first reset, whatever each particle was doing
            // before.
            expect_parked(a.data[i], ages[i]);
            EXPECT_EQ(a.data[i].birth_size, before[i].birth_size);
            EXPECT_EQ(a.data[i].random_vector.x, before[i].random_vector.x);
            EXPECT_EQ(a.data[i].random_vector.z, before[i].random_vector.z);
        }
        // A positive delta steps again at once: the reset caused by a negative delta lasts for
        // that frame only.
        rig.frame(0.1f);
        EXPECT_EQ(rig.published().timestamp, stamp + 1);
    }
}

TEST(SprayEmitter, EveryLiveParticleKeepsTheOpacityItWasBornWith) {
    scripted_rand::scope draws;
    reset_emitter rig;
    EXPECT_EQ(particles_of(rig).data[99].color.a, 1.0f);
    rig.frame(0.0f);
    EXPECT_EQ(particles_of(rig).data[99].color.a, 1.0f) << "the last parked particle stays opaque";

    rig.set_float4("color", 0.5f, 0.5f, 0.5f, 0.25f);
    rig.frame(10.0f);  // every particle is born with alpha 0.25
    // The last live particle is the interesting one: index 99 for both 100 and 100.7, then 36,
    // then 0. Its alpha must not depend on where the count ends.
    for (float n : {100.0f, 100.7f, 37.0f, 1.0f}) {
        rig.set_float("num_particles", n);
        rig.frame(0.0f);
        const dyn_array<qel_particle>& a = particles_of(rig);
        for (uint32_t i = 0; i < a.count; ++i) EXPECT_EQ(a.data[i].color.a, 0.25f) << n << " particle " << i;
    }
}

TEST(SprayEmitter, DeltaBeyondEveryLifetimeGivesEveryParticleABirthEachStep) {
    scripted_rand::scope draws;
    for (float dt : {10.0f, infinity}) {
        SCOPED_TRACE(dt);
        reset_emitter rig;
        // In the second step the particles have just been born with lifetimes below 2.5, so a
        // delta of 10 takes them past it again: 100 births of eight draws in each step. Only the
        // age is compared, since an infinite delta gives no finite position.
        for (int step = 0; step < 2; ++step) {
            scripted_rand::reset();
            rig.frame(dt);
            EXPECT_EQ(scripted_rand::calls(), 800u);
            for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(particles_of(rig).data[i].age, 0.0f);
        }
    }
}

TEST(SprayEmitter, NaNLifetimeIsBornAgainUntilTheInputIsSane) {
    scripted_rand::scope draws;
    reset_emitter rig(10.0f);
    rig.set_float("particle_lifetime_base", nan_value);
    // The parked lifetime is still 2, so this long step is what brings the births that take over
    // the NaN.
    rig.frame(10.0f);
    for (int step = 0; step < 2; ++step) {
        scripted_rand::reset();
        rig.frame(0.001f);
        // Ten births of eight draws. Asking whether the age is greater than a NaN lifetime gives
        // false, so a check written that way would keep such a particle forever; here anything not
        // known to be within its lifetime is born again.
        EXPECT_EQ(scripted_rand::calls(), 80u) << "a NaN lifetime is never a live one";
    }
    rig.set_float("particle_lifetime_base", 2.0f);
    rig.frame(0.001f);  // born once more, now with a lifetime in [1.5, 2.5)
    scripted_rand::reset();
    rig.frame(0.001f);
    // The shortest new lifetime is 1.5, far beyond 0.001, so the particles have recovered.
    EXPECT_EQ(scripted_rand::calls(), 0u);
}

// Six frames of births and motion from `draws` distinct draws, then the
// count lowered to 40 in a frame of `lowering_delta`: the whole storage as
// the lowering left it.
std::vector<qel_particle> lowered_to_40(reset_emitter& rig, size_t draws, float lowering_delta) {
    // The caller must hold a scripted_rand::scope and pass an emitter whose reset has already run.
    scripted_rand::script(distinct_draws(draws));
    // Six steps of 0.35 make 2.1, just beyond the parked lifetime of 2, so even a particle parked
    // at age 0 has been born by now and the storage holds no untouched parked ones.
    for (int i = 0; i < 6; ++i) rig.frame(0.35f);
    rig.set_float("num_particles", 40.0f);
    rig.frame(lowering_delta);
    // Includes the 60 particles that are no longer live, which the lowering frame did not step.
    return storage_of(particles_of(rig));
}

TEST(SprayEmitter, LoweringAndRaisingWithinCapacityBringsParticlesBackAsTheyWere) {
    scripted_rand::scope draws;
    reset_emitter rig;
    const std::vector<qel_particle> left = lowered_to_40(rig, 983, 0.35f);
    ASSERT_EQ(particles_of(rig).count, 40u);

    // Back to 100 in a paused frame: the particles beyond 40 return untouched.
    rig.set_float("num_particles", 100.0f);
    rig.frame(0.0f);
    ASSERT_EQ(particles_of(rig).count, 100u);
    EXPECT_EQ(particles_of(rig).capacity, 100u);
    for (uint32_t i = 40; i < 100; ++i)
        EXPECT_TRUE(same_particle(particles_of(rig).data[i], left[i])) << describe_particle(left[i]);

    // And they continue their lives from there.
    rig.set_float("num_particles", 40.0f);
    // Lowers and raises once more, this time to let the particles return in a frame with time
    // running.
    rig.frame(0.0f);
    rig.set_float("num_particles", 100.0f);
    const float dt = 0.01f;
    // Whichever particles are born in this frame draw 500; the loop below skips them, so the value
    // itself is not checked.
    scripted_rand::script({500});
    rig.frame(dt);
    for (uint32_t i = 40; i < 100; ++i) {
        const qel_particle& p = particles_of(rig).data[i];
        if (left[i].age + dt > left[i].lifetime) continue;  // born again, checked elsewhere
        EXPECT_EQ(p.age, left[i].age + dt);
        EXPECT_EQ(p.position.x, float(double(left[i].position.x) + double(dt) * double(left[i].speed.x)));
        EXPECT_EQ(p.speed.y, left[i].speed.y);
    }
}

TEST(SprayEmitter, ParticlesBeyondTheOldCapacityArriveFreshlyConstructed) {
    scripted_rand::scope draws;
    reset_emitter rig;
    // The lowering frame is paused here, so `left` also describes the first 40 and the whole old
    // storage can be compared after raising.
    const std::vector<qel_particle> left = lowered_to_40(rig, 977, 0.0f);

    // Paused: the old storage's 100 come back as they were, the rest stay
    // at the origin with size 0.
    rig.set_float("num_particles", 250.0f);
    scripted_rand::reset();
    rig.frame(0.0f);
    EXPECT_EQ(scripted_rand::calls(), 0u);
    const dyn_array<qel_particle>& a = particles_of(rig);
    ASSERT_EQ(a.count, 250u);
    EXPECT_EQ(a.capacity, 300u);  // grown at index 100 and again at 200
    const qel_particle fresh;
    for (uint32_t i = 0; i < 250; ++i)
        EXPECT_TRUE(same_particle(a.data[i], i < 100 ? left[i] : fresh)) << i << ": " << describe_particle(a.data[i]);

    // With time running, each fresh one (age 0, lifetime 0) is born in the
    // first step that reaches it: eight draws each.
    rig.set_float("num_particles", 350.0f);
    scripted_rand::reset();
    // Must follow the reset of the script, and fixes every draw of the births to come.
    scripted_rand::always(0);
    // Tiny but not zero: a fresh particle's age of 0.000001 is already beyond its lifetime of 0,
    // while older particles hardly move on.
    rig.frame(1e-6f);
    EXPECT_EQ(particles_of(rig).capacity, 400u);
    // Counts births among the first 250 by their age, because only a birth leaves 0 after a step
    // with time; survivors have grown older. Indices 100 to 249 are all among them, and some of
    // the old hundred may be as well.
    uint32_t born_before = 0;
    for (uint32_t i = 0; i < 250; ++i)
        if (particles_of(rig).data[i].age == 0.0f) ++born_before;
    for (uint32_t i = 250; i < 350; ++i) EXPECT_EQ(particles_of(rig).data[i].age, 0.0f) << i;
    // Adds the 100 newly live ones: 250 to 299 were constructed by the earlier growth but not yet
    // live, and 300 to 349 come with this one.
    EXPECT_EQ(scripted_rand::calls(), 8u * (born_before + 100u));
}

TEST(SprayEmitter, TimestampWrapsAroundInsteadOfOverflowing) {
    reset_emitter rig;
    // Set directly in the emitter's state. Signed overflow is undefined in C++, so the increment
    // has to be done in a way that wraps; a reader of the record cannot rely on a later timestamp
    // being the larger one.
    emitter_of(rig).system.timestamp = INT32_MAX;
    rig.frame(0.0f);
    EXPECT_EQ(rig.published().timestamp, INT32_MIN);
}

TEST(SprayEmitter, MissingEngineStateCountsAsPausedHost) {
    scripted_rand::scope draws;
    reset_emitter rig;
    const std::vector<qel_particle> before = storage_of(particles_of(rig));
    // Compute must check this pointer before reading the frame delta. The step still publishes,
    // exactly as with a delta of 0.
    rig.module->engine_state = nullptr;
    scripted_rand::reset();
    rig.module->compute();
    EXPECT_EQ(scripted_rand::calls(), 0u);
    EXPECT_EQ(rig.published().timestamp, 1);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(same_particle(particles_of(rig).data[i], before[i]));
    // Put back so that the rig is torn down with the engine state it set up.
    rig.module->engine_state = &rig.engine;
}

TEST(SprayEmitter, DeclaringAgainKeepsOneEmptiedArray) {
    reset_emitter rig;
    dyn_array<qel_particle>* array = emitter_of(rig).system.particles;
    // Separate lists, because the rig's own already hold the parameters of the first declaration;
    // this test has to destroy them itself.
    qel_param_list in, out;
    rig.module->declare_parameters(in, out);
    // The array object is reused, so a pointer to it taken earlier still refers to the emitter's
    // array. Its storage is gone, however, and pointers to elements are not valid any more.
    EXPECT_EQ(emitter_of(rig).system.particles, array);
    EXPECT_EQ(array->count, 0u);
    EXPECT_EQ(array->data, nullptr);
    // As after the first declaration, the next compute parks particles instead of stepping an
    // empty array.
    EXPECT_TRUE(emitter_of(rig).reset_pending);
    // release_resources (run by the rig) touches no parameter, so these
    // lists may go first.
    destroy_parameters(in);
    destroy_parameters(out);
}

}  // namespace
