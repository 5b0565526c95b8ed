// Growing once for a run of indices (reserve_run, at_run) must leave exactly
// the array that element-by-element access leaves: same capacity, same count,
// the same element in every slot of the storage (carried over, written or
// freshly constructed). The cases are the runs the mesh shapes and the
// particle emitter make, plus the edges of the growth rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "dyn_array.h"
#include "mesh.h"
#include "particles.h"

namespace {

struct run_case {
    const char* what;
    uint32_t increment;
    uint32_t capacity;  // storage before the run (0: none)
    uint32_t count;     // count before the run
    uint32_t first;
    uint64_t n;  // indices first .. first + n - 1
};

constexpr uint32_t mesh_step = mesh_array_increment;
constexpr uint32_t particle_step = particle_array_increment;

const run_case run_cases[] = {
    // Runs of the mesh shapes.
    {"no storage, run from 0", mesh_step, 0, 0, 0, 100},
    {"no storage, run starts past 0 (a ring's first colours)", mesh_step, 0, 0, 4, 80},
    {"count lowered to 0, run from 4 (a ring's vertices)", mesh_step, 50, 0, 4, 80},
    {"count lowered to 0, run from 2 (a fan's vertices)", mesh_step, 50, 0, 2, 78},
    {"appending past a lowered count", mesh_step, 150, 40, 40, 120},
    {"count above the run, room enough", mesh_step, 200, 164, 4, 40},
    {"room for all but the last", mesh_step, 100, 0, 4, 97},
    {"one index exactly at the capacity", mesh_step, 50, 50, 50, 1},
    {"one index far past the capacity", mesh_step, 50, 50, 120, 1},
    {"run starts past the capacity, leaving a gap", mesh_step, 50, 10, 60, 16},
    {"long run through many growth steps", mesh_step, 50, 50, 50, 1185},
    {"small increment", 7, 10, 3, 3, 38},
    {"increment 1", 1, 5, 5, 5, 16},
    {"empty run", mesh_step, 50, 20, 30, 0},
    // Passes of the particle emitter over 0 .. n - 1 (a normal step lowers
    // the count to n first; a reset does not).
    {"empty to one", particle_step, 0, 0, 0, 1},
    {"empty to exactly one increment", particle_step, 0, 0, 0, 100},
    {"empty to one past an increment", particle_step, 0, 0, 0, 101},
    {"empty to several increments", particle_step, 0, 0, 0, 437},
    {"full to one more", particle_step, 100, 100, 0, 101},
    {"full to two increments", particle_step, 100, 100, 0, 200},
    {"full to one past two increments", particle_step, 100, 100, 0, 201},
    {"lowered, then beyond capacity", particle_step, 100, 40, 0, 250},
    {"lowered to zero, then beyond capacity", particle_step, 150, 0, 0, 151},
    {"odd capacity, far beyond", particle_step, 170, 23, 0, 1234},
    {"exactly the capacity", particle_step, 150, 150, 0, 150},
    {"within capacity after lowering", particle_step, 300, 10, 0, 120},
    {"lowering", particle_step, 300, 75, 0, 75},
    {"reset from empty", particle_step, 0, 0, 0, 345},
    {"reset beyond capacity after lowering", particle_step, 100, 30, 0, 261},
    {"reset below count", particle_step, 200, 180, 0, 50},
};

vector3 marker(uint32_t i, float tag) { return vector3(float(i), tag, -1.0f); }

bool same(const vector3& a, const vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// An array in the case's starting state whose stored elements are all marked.
void prepare(dyn_array<vector3>& a, const run_case& c) {
    if (c.capacity > 0) {
        ASSERT_GE(c.capacity, c.increment) << "a first growth makes at least `increment` slots";
        a.at(c.capacity - c.increment);
        ASSERT_EQ(a.capacity, c.capacity);
        a.count = a.capacity;
        for (uint32_t i = 0; i < a.capacity; ++i) a.data[i] = marker(i, 1.0f);
    }
    a.count = c.count;
}

void expect_same_array(const dyn_array<vector3>& actual, const dyn_array<vector3>& expected) {
    ASSERT_EQ(actual.capacity, expected.capacity);
    EXPECT_EQ(actual.count, expected.count);
    for (uint32_t i = 0; i < expected.capacity; ++i)
        ASSERT_TRUE(same(actual.data[i], expected.data[i])) << "slot " << i;
}

TEST(RunGrowth, LeavesWhatElementByElementAccessLeaves) {
    for (const run_case& c : run_cases) {
        SCOPED_TRACE(c.what);
        dyn_array<vector3> stepwise(c.increment), reserved(c.increment), accessed(c.increment);
        prepare(stepwise, c);
        prepare(reserved, c);
        prepare(accessed, c);

        for (uint64_t k = 0; k < c.n; ++k) stepwise[uint32_t(c.first + k)] = marker(uint32_t(c.first + k), 2.0f);

        reserved.reserve_run(c.first, c.n);
        EXPECT_EQ(reserved.count, c.count) << "reserving leaves the count to the writes";
        const vector3* storage_after_reserve = reserved.data;
        for (uint64_t k = 0; k < c.n; ++k) reserved[uint32_t(c.first + k)] = marker(uint32_t(c.first + k), 2.0f);
        EXPECT_EQ(reserved.data, storage_after_reserve) << "the writes found their room already there";
        expect_same_array(reserved, stepwise);

        vector3* run = accessed.at_run(c.first, c.n);
        EXPECT_EQ(accessed.count, stepwise.count) << "the count is already the run's";
        if (c.n > 0) {
            EXPECT_EQ(run, accessed.data + c.first);
        }
        for (uint64_t k = 0; k < c.n; ++k) run[k] = marker(uint32_t(c.first + k), 2.0f);
        expect_same_array(accessed, stepwise);
    }
}

TEST(RunGrowth, AnIndexTheArrayCannotHoldFailsBeforeAnythingChanges) {
    struct failing_case {
        uint32_t increment, capacity, count, first;
        uint64_t n;
    };
    const failing_case failing[] = {
        {mesh_step, 53, 4, 4, UINT32_MAX - 3},             // last index UINT32_MAX
        {mesh_step, 53, 4, 4, uint64_t(UINT32_MAX) - 13},  // last index UINT32_MAX - 10
        {mesh_step, 53, 4, 4, (uint64_t(1) << 33) - 3},    // last index 2^33
        {particle_step, 100, 40, 0, UINT32_MAX},           // a particle pass of UINT32_MAX
    };
    for (const failing_case& c : failing) {
        SCOPED_TRACE(c.n);
        for (bool with_count : {false, true}) {
            dyn_array<vector3> a(c.increment);
            a.at(c.capacity - c.increment) = vector3(1, 2, 3);
            a.count = c.count;
            const vector3* storage = a.data;
            if (with_count) {
                EXPECT_THROW(a.at_run(c.first, c.n), std::bad_alloc);
            } else {
                EXPECT_THROW(a.reserve_run(c.first, c.n), std::bad_alloc);
            }
            EXPECT_EQ(a.data, storage);
            EXPECT_EQ(a.capacity, c.capacity);
            EXPECT_EQ(a.count, c.count);
            EXPECT_TRUE(same(a.data[c.capacity - c.increment], vector3(1, 2, 3)));
        }
    }
}

}  // namespace
