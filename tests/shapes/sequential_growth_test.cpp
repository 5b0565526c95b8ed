// Growing once ahead of a run of writes must leave exactly the array that
// growing element by element leaves: same capacity, same count, same contents
// in every slot of the storage (copied, written or freshly constructed).
#include <gtest/gtest.h>

#include <cstdint>

#include "hosted_module.h"
#include "sequential_growth.h"

namespace {

// A row gives an array's state before a run of writes and the run itself, first to last inclusive.
// Two arrays start in that state; one grows as it is written, the other reserves first, and both
// must end alike.
struct growth_case {
    const char* what;
    uint32_t increment;
    uint32_t capacity;  // storage before the writes (0: none)
    uint32_t count;     // count before the writes
    uint32_t first, last;
};

// The last row has first above last (30, 29), so the run is empty and reserving for it must change
// nothing.
const growth_case growth_cases[] = {
    {"no storage, writes from 0", 50, 0, 0, 0, 99},
    {"no storage, writes start past 0 (a ring's first colours)", 50, 0, 0, 4, 83},
    {"count lowered to 0, writes from 4 (a ring's vertices)", 50, 50, 0, 4, 83},
    {"count lowered to 0, writes from 2 (a fan's vertices)", 50, 50, 0, 2, 79},
    {"appending past a lowered count", 50, 150, 40, 40, 159},
    {"count above the writes, room enough", 50, 200, 164, 4, 43},
    {"room for all but the last", 50, 100, 0, 4, 100},
    {"one write exactly at the capacity", 50, 50, 50, 50, 50},
    {"one write far past the capacity", 50, 50, 50, 120, 120},
    {"writes start past the capacity, leaving a gap", 50, 50, 10, 60, 75},
    {"long run through many growth steps", 50, 50, 50, 50, 1234},
    {"small increment", 7, 10, 3, 3, 40},
    {"increment 1", 1, 5, 5, 5, 20},
    {"nothing to write", 50, 50, 20, 30, 29},
};

// x carries the slot's index and y the writer (1 for old elements, 2 for the run), so a misplaced
// or stale value shows as a difference.
vector3 marker(uint32_t i, float tag) { return vector3(float(i), tag, -1.0f); }

// An array in the given state whose old elements are all marked.
void prepare(dyn_array<vector3>& a, const growth_case& c) {
    if (c.capacity > 0) {
        ASSERT_GE(c.capacity, c.increment) << "a first growth makes at least `increment` slots";
        // A first growth makes index plus increment slots, so this index gives the wanted
        // capacity: 150 with increment 50 touches index 100.
        a.at(c.capacity - c.increment);
        ASSERT_EQ(a.capacity, c.capacity);
        a.count = a.capacity;
        for (uint32_t i = 0; i < a.capacity; ++i) a.data[i] = marker(i, 1.0f);
    }
    // Lowered only after every slot is marked, so slots past count hold known values too: capacity
    // 150 with count 40 keeps marks in 40..149.
    a.count = c.count;
}

void write_run(dyn_array<vector3>& a, const growth_case& c) {
    for (uint64_t i = c.first; i <= c.last; ++i) a[uint32_t(i)] = marker(uint32_t(i), 2.0f);
}

TEST(ReserveForSequentialWrites, LeavesWhatElementByElementGrowthLeaves) {
    for (const growth_case& c : growth_cases) {
        SCOPED_TRACE(c.what);
        dyn_array<vector3> stepwise(c.increment), reserved(c.increment);
        prepare(stepwise, c);
        prepare(reserved, c);

        write_run(stepwise, c);
        reserve_for_sequential_writes(reserved, c.first, c.last);
        const vector3* storage_after_reserve = reserved.data;
        write_run(reserved, c);

        EXPECT_EQ(reserved.data, storage_after_reserve) << "the writes found their room already there";
        // Fatal on a mismatch, because the loop below indexes both arrays by one capacity.
        ASSERT_EQ(reserved.capacity, stepwise.capacity);
        EXPECT_EQ(reserved.count, stepwise.count);
        for (uint32_t i = 0; i < stepwise.capacity; ++i)
            ASSERT_TRUE(same_vector(reserved.data[i], stepwise.data[i])) << "slot " << i;
    }
}

TEST(ReserveForSequentialWrites, AnIndexTheArrayCannotHoldFailsBeforeAllocating) {
    // The first two fit a 32-bit index, but not with the increment of 50 added; 1 << 33 would
    // truncate to index 0.
    const uint64_t too_far[] = {UINT32_MAX, uint64_t(UINT32_MAX) - 10, uint64_t(1) << 33};
    for (uint64_t last : too_far) {
        dyn_array<vector3> a(50);
        a[3] = vector3(1, 2, 3);
        const vector3* storage = a.data;
        EXPECT_THROW(reserve_for_sequential_writes(a, 4, last), std::bad_alloc) << last;
        EXPECT_EQ(a.data, storage);
        EXPECT_EQ(a.capacity, 53u);
        EXPECT_EQ(a.count, 4u);
        EXPECT_TRUE(same_vector(a.data[3], vector3(1, 2, 3)));
    }
}

}  // namespace
