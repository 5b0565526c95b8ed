// Once the first frames have grown the arrays, a frame allocates nothing.
// This executable replaces the global allocation functions (allocation_hooks.h)
// to count calls.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "allocation_hooks.h"
#include "hosted_rig.h"
#include "module_table.h"
#include "metaballs_module.h"
#include "scripted_rand.h"

namespace {

std::atomic<uint64_t> allocations{0};

void count_allocation(size_t) { ++allocations; }

// Runs the same few hundred frames twice from the same ball state and the
// same draws: the first pass grows every array to what these frames need,
// the second must not allocate at all.
TEST(MetaballsAllocation, RepeatedFramesAllocateNothing) {
    allocation_hooks::before_new = count_allocation;
    scripted_rand::scope draws;
    std::vector<int> script;
    for (int d = 0; d < 1021; ++d) script.push_back(d * 7919 % 32768);

    scripted_rand::script(script);
    hosted_rig<create_metaballs_module, qel_module_metaballs> rig(0);
    rig.engine.frame_delta = 1.0f / 60.0f;
    qel_module_metaballs* m = rig.module;
    const int frames = 300;
    std::vector<metaballs::metaball> start(m->field.balls, m->field.balls + metaballs::max_balls);

    for (int pass = 0; pass < 2; ++pass) {
        std::copy(start.begin(), start.end(), m->field.balls);
        scripted_rand::script(script);
        const uint64_t before = allocations.load();
        for (int f = 0; f < frames; ++f) m->compute();
        if (pass == 1) EXPECT_EQ(allocations.load() - before, 0u) << "allocations in the repeated frames";
        else EXPECT_GT(allocations.load() - before, 0u) << "the first pass should have grown the arrays";
    }
    EXPECT_GT(m->mesh.content->faces.count, 0u);
}

}  // namespace
