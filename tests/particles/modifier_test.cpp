// The wind deformer and the size-noise modifier: they change the emitter's
// own particles in place and forward the very same record; without a valid
// input they publish nothing. And the whole chain emitter -> wind -> size
// noise as a host runs it.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "module_rig.h"
#include "scripted_rand.h"
#include "spray_emitter.h"

namespace {

// Feeds a running emitter's record into one or two modifiers, runs them, and compares the
// emitter's own array with a copy taken beforehand. All modules in a chain share that one array
// through the pointer in the record, so the copy must be made before the frame under test. The
// expected values repeat the modifiers' arithmetic in double with a single rounding to float,
// which allows exact comparison. A modifier has to be fed before it computes, and its own output
// can be passed on only after that.
constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

// The cast is unchecked, so the rig passed in must have been built with emitter_module; a wind or
// size-noise rig would be read as the wrong type.
dyn_array<qel_particle>& particles_of(module_rig& emitter) {
    return *static_cast<qel_module_plugin*>(emitter.module)->system.particles;
}

// Copies the elements, so the result keeps its values when a later frame writes to the array in
// place. Only the first `count` elements are taken; an array without storage gives an empty
// vector.
std::vector<qel_particle> live_of(module_rig& emitter) {
    const dyn_array<qel_particle>& a = particles_of(emitter);
    return std::vector<qel_particle>(a.data, a.data + a.count);
}

float moved(float x, float w, float dt) { return float(double(x) + double(w) * double(dt)); }
// The draw is reduced to four decimal digits: 5000 gives half of strength times birth size, and
// 32767 becomes 2767 and gives 0.2767 of it. The factor runs from 0 to 0.9999.
float noisy_size(int r, float strength, float birth_size) {
    return float(double(r % 10000) * 0.0001 * double(strength) * double(birth_size));
}

// An emitter a few steps into its life: particles with sizes, speeds and
// positions of their own.
struct running_emitter : module_rig {
    // The first of the four frames only resets; the other three step by 0.6 each. A particle
    // parked at age 1.0 reaches 1.6 and then 2.2, beyond its lifetime of 2, and is born. One
    // parked at 0.1 only gets to 1.9 and is still parked at the end.
    explicit running_emitter(float n = 100.0f) : module_rig(emitter_module) {
        set_float("num_particles", n);
        for (int i = 0; i < 4; ++i) frame(0.6f);
    }
};

// Compares the array pointers, not the contents: equal pointers prove that the modifier forwarded
// the emitter's array and not a copy of it.
void expect_same_record(const qel_particlesystem& forwarded, const qel_particlesystem& original) {
    EXPECT_EQ(forwarded.timestamp, original.timestamp);
    EXPECT_EQ(forwarded.particles, original.particles);
}

TEST(WindDeformer, MovesTheEmittersOwnParticlesInPlaceAndForwardsTheRecord) {
    running_emitter emitter;
    module_rig wind(wind_module);
    wind.feed_from(emitter);
    wind.set_float3("wind", 1.0f, -2.0f, 0.3f);
    const std::vector<qel_particle> before = live_of(emitter);
    const float dt = 0.25f;

    wind.frame(dt);

    const std::vector<qel_particle> after = live_of(emitter);
    ASSERT_EQ(after.size(), 100u);
    for (size_t i = 0; i < after.size(); ++i) {
        // Starting from the full old particle and replacing only the position makes the bytewise
        // comparison fail if the deformer changes another field.
        qel_particle expected = before[i];
        expected.position = vector3(moved(before[i].position.x, 1.0f, dt), moved(before[i].position.y, -2.0f, dt),
                                    moved(before[i].position.z, 0.3f, dt));
        EXPECT_TRUE(same_particle(after[i], expected)) << i << ": " << describe_particle(after[i]);
    }
    EXPECT_TRUE(wind.ps_out()->valid);
    EXPECT_TRUE(wind.ps_out()->updated);
    expect_same_record(wind.published(), emitter.published());
}

TEST(WindDeformer, StillAirOrStoppedTimeMovesNothing) {
    struct still_case {
        float wind_x;
        float dt;
    };
    // A NaN delta multiplied by a wind of 3 would turn every x into NaN, and no later step could
    // bring the position back. The deformer must therefore treat it as stopped time, yet still
    // forward the record.
    for (const still_case& c : {still_case{0.0f, 0.5f}, still_case{3.0f, 0.0f}, still_case{3.0f, nan_value}}) {
        SCOPED_TRACE(c.dt);
        running_emitter emitter;
        module_rig wind(wind_module);
        wind.feed_from(emitter);
        wind.set_float3("wind", c.wind_x, 0.0f, 0.0f);
        const std::vector<qel_particle> before = live_of(emitter);
        wind.frame(c.dt);
        const std::vector<qel_particle> after = live_of(emitter);
        for (size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(same_particle(after[i], before[i])) << i;
        expect_same_record(wind.published(), emitter.published());
    }
}

TEST(WindDeformer, NegativeDeltaMovesAgainstTheWind) {
    running_emitter emitter(1.0f);
    module_rig wind(wind_module);
    wind.feed_from(emitter);
    wind.set_float3("wind", 2.0f, 0.0f, 0.0f);
    // Taken by value before the frame, since the deformer overwrites this very element. The step
    // is 2 * -0.5, so x drops by 1.
    const float x = particles_of(emitter).data[0].position.x;
    wind.frame(-0.5f);
    EXPECT_EQ(particles_of(emitter).data[0].position.x, moved(x, 2.0f, -0.5f));
    EXPECT_LT(particles_of(emitter).data[0].position.x, x);
}

TEST(WindDeformer, TwoInAChainAddUp) {
    running_emitter emitter;
    module_rig first(wind_module), second(wind_module);
    first.set_float3("wind", 0.5f, 0.0f, 1.0f);
    second.set_float3("wind", 0.25f, 4.0f, -1.0f);
    const std::vector<qel_particle> before = live_of(emitter);
    const float dt = 0.125f;
    first.feed_from(emitter);
    first.frame(dt);
    // The second deformer is fed only after the first has computed, because a modifier's output
    // has no value before its first compute.
    second.feed_from(first);
    second.frame(dt);
    const std::vector<qel_particle> after = live_of(emitter);
    for (size_t i = 0; i < after.size(); ++i) {
        // The calls are nested because each deformer stores a rounded float: 0.0625 is added and
        // rounded, then 0.03125. Adding both winds first could differ in the last bit. For y one
        // call is enough, as the first wind has no y part.
        EXPECT_EQ(after[i].position.x, moved(moved(before[i].position.x, 0.5f, dt), 0.25f, dt));
        EXPECT_EQ(after[i].position.y, moved(before[i].position.y, 4.0f, dt));
        EXPECT_EQ(after[i].position.z, moved(moved(before[i].position.z, 1.0f, dt), -1.0f, dt));
    }
    expect_same_record(second.published(), emitter.published());
}

TEST(SizeNoise, DrawsOneSizePerParticleFromItsBirthSize) {
    scripted_rand::scope draws;
    running_emitter emitter;
    module_rig noise(size_noise_module);
    noise.feed_from(emitter);
    const std::vector<qel_particle> before = live_of(emitter);
    std::vector<int> sizes(100);
    // The subtraction is unsigned and passes zero at the last index: 331 * 99 is 32769, two more
    // than 32767. The wrapped result modulo 32768 is 32766, still a valid draw, because 32768
    // divides the range of size_t.
    for (size_t i = 0; i < sizes.size(); ++i) sizes[i] = int((32767 - 331 * i) % 32768);

    // The rounds run on the same particles without restoring them. That works because each size is
    // computed from birth_size, not from the previous size, so strengths do not compound. Strength
    // 0 gives size 0, and -2 gives negative sizes that are not clamped.
    for (float strength : {1.0f, 2.5f, 0.0f, -2.0f}) {
        SCOPED_TRACE(strength);
        noise.set_float("strength", strength);
        // Restarts the call counter, so the 100 expected below belongs to this round alone.
        scripted_rand::reset();
        scripted_rand::script(sizes);
        noise.frame(0.1f);
        EXPECT_EQ(scripted_rand::calls(), 100u);
        const std::vector<qel_particle> after = live_of(emitter);
        for (size_t i = 0; i < after.size(); ++i) {
            qel_particle expected = before[i];
            expected.size = noisy_size(sizes[i], strength, before[i].birth_size);
            EXPECT_TRUE(same_particle(after[i], expected)) << i << ": " << describe_particle(after[i]);
        }
        expect_same_record(noise.published(), emitter.published());
    }
}

TEST(SizeNoise, NoisySizeStaysUntilTheParticlesNextBirth) {
    scripted_rand::scope draws;
    running_emitter emitter(1.0f);
    module_rig noise(size_noise_module);
    noise.feed_from(emitter);
    scripted_rand::always(5000);
    noise.frame(0.0f);
    // A reference, so the checks below see later frames' writes. It stays valid because the count
    // remains 1 and the array never has to grow.
    const qel_particle& p = particles_of(emitter).data[0];
    const float noisy = p.size;
    EXPECT_EQ(noisy, noisy_size(5000, 1.0f, p.birth_size));
    emitter.frame(0.0f);  // no birth: the emitter keeps the modifier's size
    EXPECT_EQ(p.size, noisy);
    emitter.frame(10.0f);  // born again: size is the new birth size
    EXPECT_EQ(p.size, p.birth_size);
}

// Both modifiers treat a missing or empty input alike.
const int modifier_modules[] = {wind_module, size_noise_module};

// Gives each modifier a setting whose effect would be visible, so that an unchanged particle
// proves the modifier did not run over it and not merely that it added nothing.
void set_modifier_setting(module_rig& m, int index) {
    if (index == wind_module)
        m.set_float3("wind", 1.0f, 1.0f, 1.0f);
    else
        m.set_float("strength", 3.0f);
}

TEST(ParticleModifiers, InvalidInputClearsTheOutputAndTouchesNothing) {
    scripted_rand::scope draws;
    for (int index : modifier_modules) {
        SCOPED_TRACE(index);
        running_emitter emitter;
        module_rig modifier(index);
        set_modifier_setting(modifier, index);
        modifier.feed_from(emitter);
        // One frame with a good input makes the output valid first; otherwise the later check for
        // an invalid output would pass without anything having been cleared.
        modifier.frame(0.1f);
        ASSERT_TRUE(modifier.ps_out()->valid);

        const std::vector<qel_particle> before = live_of(emitter);
        auto* in = modifier.input<qel_param_particlesystem>("in_particlesystem");
        // Only the flag changes, while the input still holds the last record. A modifier that
        // looked at the pointer alone would go on changing particles.
        in->valid = false;  // the host disconnected it
        modifier.ps_out()->updated = false;
        scripted_rand::reset();
        modifier.frame(0.1f);
        EXPECT_FALSE(modifier.ps_out()->valid);
        EXPECT_FALSE(modifier.ps_out()->updated);
        EXPECT_EQ(scripted_rand::calls(), 0u);
        const std::vector<qel_particle> after = live_of(emitter);
        for (size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(same_particle(after[i], before[i])) << i;

        // A record without a particle array is no input either.
        in->set(qel_particlesystem{7, nullptr}, 0);
        // Raised by hand, as the previous frame already cleared it; the false below can then only
        // come from this frame.
        modifier.ps_out()->valid = true;
        modifier.frame(0.1f);
        EXPECT_FALSE(modifier.ps_out()->valid);
    }
}

TEST(ParticleModifiers, NeverConnectedInputPublishesNothing) {
    for (int index : modifier_modules) {
        module_rig modifier(index);
        modifier.frame(0.1f);
        EXPECT_FALSE(modifier.ps_out()->valid);
        EXPECT_EQ(modifier.ps_out()->value, nullptr);
    }
}

TEST(ParticleModifiers, EmptyRecordIsForwardedWithoutDrawsOrWrites) {
    scripted_rand::scope draws;
    for (int index : modifier_modules) {
        SCOPED_TRACE(index);
        running_emitter emitter;
        emitter.set_float("num_particles", 0.0f);
        // Lowering the count to 0 keeps the storage, so there are still 100 elements that a loop
        // running to the capacity would reach.
        emitter.frame(0.1f);
        ASSERT_EQ(particles_of(emitter).count, 0u);
        const dyn_array<qel_particle>& a = particles_of(emitter);
        // Copies up to the capacity, since with a count of 0 the live range would leave nothing to
        // compare.
        const std::vector<qel_particle> stored(a.data, a.data + a.capacity);

        module_rig modifier(index);
        set_modifier_setting(modifier, index);
        modifier.feed_from(emitter);
        scripted_rand::reset();
        modifier.frame(0.1f);
        EXPECT_EQ(scripted_rand::calls(), 0u);
        // An empty array counts as a valid input, unlike a null one: the record is passed on with
        // no particle touched.
        EXPECT_TRUE(modifier.ps_out()->valid);
        expect_same_record(modifier.published(), emitter.published());
        for (size_t i = 0; i < stored.size(); ++i) EXPECT_TRUE(same_particle(a.data[i], stored[i])) << i;
    }
}

// The host's frame: each module computes in graph order, and each output
// value is copied into the next module's input with `set`.
TEST(ParticleChain, EmitterWindSizeNoiseShareOneRecordFrameAfterFrame) {
    scripted_rand::scope draws;
    module_rig emitter(emitter_module), wind(wind_module), noise(size_noise_module);
    wind.set_float3("wind", 0.5f, 0.0f, -0.25f);
    noise.set_float("strength", 2.0f);
    const float dt = 1.0f / 30.0f;
    // Holds, lowers, raises beyond the capacity of 100 and lowers again, so the shared array is
    // also reallocated while the modifiers are connected.
    const float counts[] = {100, 100, 60, 60, 180, 180, 180, 30};

    for (int frame = 0; frame < 8; ++frame) {
        SCOPED_TRACE(frame);
        emitter.set_float("num_particles", counts[frame]);
        emitter.engine.frame_delta = wind.engine.frame_delta = noise.engine.frame_delta = dt;

        const std::vector<qel_particle> before_emitter = live_of(emitter);
        emitter.module->compute();
        if (frame > 0) {
            // The emitter carries on from the positions the wind left.
            const std::vector<qel_particle> stepped = live_of(emitter);
            // Both bounds are needed: when the count rises from 60 to 180, only the first 60
            // particles have an earlier state to compare with.
            for (size_t i = 0; i < stepped.size() && i < before_emitter.size(); ++i) {
                if (stepped[i].age == 0.0f) continue;  // born again this frame
                EXPECT_EQ(stepped[i].position.x, moved(before_emitter[i].position.x, before_emitter[i].speed.x, dt));
            }
        }
        // The state between the emitter and the modifiers, which is the baseline for what wind and
        // size noise change.
        const std::vector<qel_particle> emitted = live_of(emitter);

        wind.feed_from(emitter);
        wind.module->compute();
        noise.feed_from(wind);
        std::vector<int> sizes(emitted.size());
        // Stays below 10000 for these frames and counts, so no draw is reduced. Frame 2, particle
        // 10 draws 2170, which at strength 2 gives 0.434 of the birth size.
        for (size_t i = 0; i < sizes.size(); ++i) sizes[i] = int((frame * 1000 + 17 * i) % 32768);
        // The emitter's births have already drawn in this frame; without a restart they would be
        // counted as the size noise's draws.
        scripted_rand::reset();
        if (!sizes.empty()) scripted_rand::script(sizes);
        noise.module->compute();
        EXPECT_EQ(scripted_rand::calls(), emitted.size());
        // Drops the script, so next frame's births do not take their values from this frame's
        // sizes.
        scripted_rand::reset();

        expect_same_record(noise.published(), emitter.published());
        EXPECT_EQ(emitter.published().timestamp, frame);  // the first frame only resets
        const std::vector<qel_particle> final_state = live_of(emitter);
        for (size_t i = 0; i < final_state.size(); ++i) {
            EXPECT_EQ(final_state[i].position.x, moved(emitted[i].position.x, 0.5f, dt));
            EXPECT_EQ(final_state[i].position.y, emitted[i].position.y);
            EXPECT_EQ(final_state[i].size, noisy_size(sizes[i], 2.0f, emitted[i].birth_size));
        }
    }
}

}  // namespace
