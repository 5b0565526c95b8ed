// The containers' growth rule, counts, clearing and text rules.
#include <gtest/gtest.h>

#include <new>

#include "dyn_array.h"
#include "mesh.h"

namespace {

// Capacity becomes index plus increment, 0 + 50, while count becomes index plus one. The reference
// returned is to an element already constructed as zero.
TEST(DynArray, FirstAccessGrowsToIndexPlusIncrement) {
    dyn_array<vector3> a(50);
    vector3& v = a.at(0);
    EXPECT_EQ(a.capacity, 50u);
    EXPECT_EQ(a.count, 1u);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
}

// Index 120 gives capacity 120 + 50 = 170 and count 121. The elements skipped over, 1 to 119,
// count as live too, so they must read as zero and not as raw memory.
TEST(DynArray, GrowthAddsIncrementBeyondTheIndexAndKeepsOldElements) {
    dyn_array<vector3> a(50);
    a.at(0) = vector3(1, 2, 3);
    a.at(120);
    EXPECT_EQ(a.capacity, 170u);
    EXPECT_EQ(a.count, 121u);
    EXPECT_EQ(a.data[0].x, 1.0f);
    EXPECT_EQ(a.data[0].z, 3.0f);
    for (uint32_t i = 1; i <= 120; ++i) {
        ASSERT_EQ(a.data[i].x, 0.0f) << i;
        ASSERT_EQ(a.data[i].y, 0.0f) << i;
    }
}

// Setting count to 0 lets an array be refilled without a new allocation. Index 4 is below capacity
// 50, so nothing grows, and count jumps to 5 with the four old values still in place: access does
// not reset an element.
TEST(DynArray, LoweredCountKeepsStorageAndElements) {
    dyn_array<vector3> a(50);
    for (uint32_t i = 0; i < 4; ++i) a.at(i) = vector3(float(i + 1), 0, 0);
    const vector3* storage = a.data;
    a.count = 0;
    a.at(4);
    EXPECT_EQ(a.data, storage);
    EXPECT_EQ(a.capacity, 50u);
    EXPECT_EQ(a.count, 5u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(a.data[i].x, float(i + 1));
}

// Counts element assignments, so that a test can see how many old elements a
// growth copies.
struct counted {
    // Shared by every instance, so a test sets it to zero just before the access it measures.
    static int assignments;
    int v = 0;
    counted& operator=(const counted& o) {
        ++assignments;
        v = o.v;
        return *this;
    }
};
int counted::assignments = 0;

TEST(DynArray, GrowthCopiesExactlyCountElements) {
    dyn_array<counted> a(10);
    a.at(0);  // capacity 10, nothing to copy
    a.at(3);  // count 4
    counted::assignments = 0;
    a.at(25);  // grows: copies the 4 live elements
    EXPECT_EQ(counted::assignments, 4);
    a.count = 0;
    counted::assignments = 0;
    // Growth copies by count, not capacity, so elements hidden by a lowered count are lost here,
    // whereas they stay when the index still fits. The new capacity is 100 + 10.
    a.at(100);  // grows with count 0: copies nothing
    EXPECT_EQ(counted::assignments, 0);
    EXPECT_EQ(a.capacity, 110u);
}

// The result is the new count, not the index of the added element, which is one less.
TEST(DynArray, PushBackOnEmptyReturnsOne) {
    dyn_array<int> a(100);
    EXPECT_EQ(a.push_back(7), 1u);
    EXPECT_EQ(a.push_back(8), 2u);
    EXPECT_EQ(a.data[1], 8);
}

// The increment and the reserved field are not part of the storage state, so clearing leaves both
// alone.
TEST(DynArray, ClearWithoutStorageOnlyZeroesFields) {
    dyn_array<int> a(100);
    a.reserved = 9;
    a.clear();
    EXPECT_EQ(a.capacity, 0u);
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.increment, 100u);
    EXPECT_EQ(a.reserved, 9);
}

TEST(DynArray, ClearFreesStorageAndKeepsIncrement) {
    dyn_array<int> a(50);
    a.at(10) = 1;
    a.clear();
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.capacity, 0u);
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(a.increment, 50u);
    a.at(0) = 2;  // capacity 0 always grows, even at index 0
    EXPECT_EQ(a.capacity, 50u);
}

// In 32 bits, UINT32_MAX - 10 plus the increment 100 would wrap to 89, a capacity far below the
// index. The access must throw before it changes a field, so capacity stays at 2 + 100 and count
// at 3.
TEST(DynArray, IndexThatCannotBeHeldRaisesAndLeavesArrayAsItWas) {
    dyn_array<int> a(100);
    a.at(2) = 5;
    EXPECT_THROW(a.at(UINT32_MAX - 10), std::bad_alloc);
    EXPECT_EQ(a.capacity, 102u);
    EXPECT_EQ(a.count, 3u);
    EXPECT_EQ(a.data[2], 5);
}

// An element type whose construction can be made to fail, standing in for an
// allocation failure in the middle of a growth.
struct fragile {
    // Constructions that may still succeed. The one that finds 0 here throws, and the counter then
    // moves on to -1, so later ones succeed again.
    static int constructions_left;
    int v = 0;
    fragile() {
        if (constructions_left-- == 0) throw std::bad_alloc();
    }
};
int fragile::constructions_left = 1 << 30;

TEST(DynArray, FailedGrowthLeavesOldStorageAndFields) {
    dyn_array<fragile> a(4);
    a.at(1).v = 11;
    const fragile* storage = a.data;
    // Index 10 needs more than two new elements, so the third construction throws partway through
    // building the new storage. The old block and its fields survive only if they are replaced
    // after that has succeeded.
    fragile::constructions_left = 2;
    EXPECT_THROW(a.at(10), std::bad_alloc);
    fragile::constructions_left = 1 << 30;
    EXPECT_EQ(a.data, storage);
    EXPECT_EQ(a.capacity, 5u);
    EXPECT_EQ(a.count, 2u);
    EXPECT_EQ(a.data[1].v, 11);
}

// Sharing takes over the source's capacity, count and increment along with the pointer: b's
// increment goes from 7 to 50, and the capacity is 3 + 50.
TEST(DynArray, SharedStorageIsOneStorage) {
    dyn_array<int> a(50);
    a.at(3) = 4;
    dyn_array<int> b(7);
    b.share_storage_of(a);
    EXPECT_EQ(b.data, a.data);
    EXPECT_EQ(b.capacity, 53u);
    EXPECT_EQ(b.count, 4u);
    EXPECT_EQ(b.increment, 50u);
    b.data = nullptr;  // only one of the two may free it
}

TEST(DynString, AssignStoresCharactersWithoutZero) {
    dyn_string s;
    s = "abc";
    EXPECT_EQ(s.count, 3u);
    EXPECT_EQ(s.capacity, 100u);
    EXPECT_EQ(s.increment, 100u);
    EXPECT_EQ(s.data[2], 'c');
    EXPECT_TRUE(s.equals("abc"));
}

// An empty text has a null data pointer, not a pointer to a terminator, so readers must go by
// count.
TEST(DynString, AssignEmptyLeavesNoStorage) {
    dyn_string s("something");
    s = "";
    EXPECT_EQ(s.count, 0u);
    EXPECT_EQ(s.capacity, 0u);
    EXPECT_EQ(s.data, nullptr);
}

// push_back stores the zero as an ordinary character, so the source's count is 3 while length() is
// 2. Copying goes by length, which leaves the copy with a count of 2.
TEST(DynString, TrailingZeroIsNotPartOfTheLengthOrTheCopy) {
    dyn_string s;
    s.push_back('h');
    s.push_back('i');
    s.push_back('\0');
    EXPECT_EQ(s.length(), 2u);
    dyn_string copy;
    copy = s;
    EXPECT_EQ(copy.count, 2u);
    EXPECT_TRUE(copy.equals("hi"));
}

// A copy gets storage of its own. Self-assignment must be caught before the old text is freed, as
// source and target are the same block.
TEST(DynString, CopyReplacesAndSelfCopyChangesNothing) {
    dyn_string a("first");
    dyn_string b("second, longer");
    a = b;
    EXPECT_TRUE(a.equals("second, longer"));
    EXPECT_NE(a.data, b.data);
    const char* storage = a.data;
    a = a;
    EXPECT_EQ(a.data, storage);
    EXPECT_TRUE(a.equals("second, longer"));
    dyn_string empty;
    a = empty;
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(a.data, nullptr);
}

}  // namespace
