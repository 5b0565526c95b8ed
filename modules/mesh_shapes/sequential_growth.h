// Growing a mesh array once, ahead of a run of element writes.
//
// The shape modules write their arrays element by element through the growing
// element access, and every growth makes room for only `increment` (50)
// elements past the index that caused it. Built that way, a mesh of N
// elements reallocates N / 50 times and copies O(N^2) elements: a ring of a
// hundred thousand segments would stall the host for many seconds.
//
// reserve_for_sequential_writes() performs, in one reallocation, exactly the
// growth that writing the indices first, first + 1, ..., last in that order
// would perform: same final capacity, same elements copied from the old
// storage, same freshly constructed elements. The writes that follow then
// find the room already there, and the arrays end up exactly as if they had
// grown one step at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>

#include "dyn_array.h"

// Prepares `array` for writes at first..last (inclusive, increasing). Raises
// std::bad_alloc, before anything is written, when the array cannot hold
// index `last` (its capacity would leave the 32-bit range) or the storage
// cannot be allocated; the array is then unchanged.
template <typename T>
void reserve_for_sequential_writes(dyn_array<T>& array, uint64_t first, uint64_t last) {
    if (last < first) return;
    const uint64_t step = array.increment ? array.increment : 1;  // as the element access grows

    // The index at which writing one by one would grow first. With no
    // storage, the first write grows; otherwise the first write at or past
    // the capacity does.
    uint64_t growth_index;
    if (array.capacity == 0) {
        growth_index = first;
    } else if (last < array.capacity) {
        return;  // every index already fits
    } else {
        growth_index = std::max<uint64_t>(first, array.capacity);
    }

    // Each growth ends at its index plus `step`; the writes then carry on up
    // to that new capacity, where the next growth happens. So the last growth
    // index is growth_index + k * step for the largest k that stays <= last.
    const uint64_t last_growth_index = growth_index + (last - growth_index) / step * step;
    if (last_growth_index + step > UINT32_MAX) throw std::bad_alloc();

    // How many elements the first growth copies: the count at that moment.
    // Writing first..growth_index - 1 has raised it to growth_index (which is
    // then the capacity); if the first write itself grows, it is the count now.
    // Later growths copy the whole storage, so one growth copying this many
    // elements leaves the same contents.
    const uint32_t count_now = array.count;
    const uint32_t count_at_growth = growth_index > first ? uint32_t(growth_index) : count_now;

    array.count = count_at_growth;
    try {
        array.at(uint32_t(last_growth_index));  // grows to last_growth_index + step
    } catch (...) {
        array.count = count_now;
        throw;
    }
    array.count = count_now;
}
