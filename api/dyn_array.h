// dyn_array<T> and dyn_string: the framework's only containers.
//
// Both are small value-owning arrays that host and plug-ins share in memory,
// so the field order below is part of the contract:
//   capacity, count, data, increment, reserved   (24 bytes on x86-64)
//
// The one growth rule: any element access at or past the capacity (or any
// access at all while the capacity is 0) reallocates to `index + increment`
// elements, default-constructs every element of the new storage, copies the
// first `count` old elements over and frees the old storage. An access past
// `count` raises `count` to index + 1. Lowering `count` by hand keeps the
// storage and the elements beyond it for reuse.
//
// Built element by element, an array of N elements reallocates N / increment
// times and copies O(N^2) elements. reserve_run() and at_run() give a run of
// indices the same result with at most one reallocation (the proof is beside
// them).
//
// Copying the array record is deliberately not a C++ copy: records that share
// storage (the metaballs module hands its arrays to its mesh that way) say so
// with share_storage_of(). dyn_string's assignment is a text copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

template <typename T>
struct dyn_array {
    uint32_t capacity = 0;  // elements the storage holds
    uint32_t count = 0;     // elements in use
    T* data = nullptr;      // storage of `capacity` elements, or null
    uint32_t increment;     // elements added beyond the index that caused a growth
    int32_t reserved = 0;   // untouched by every operation

    explicit dyn_array(uint32_t growth_increment) : increment(growth_increment) {}
    ~dyn_array() {
        if (data) delete[] data;
    }

    dyn_array(const dyn_array&) = delete;
    dyn_array& operator=(const dyn_array&) = delete;

    // Element access with growth. Indices are not range-tested: any index
    // grows the array to include it. An index so large that index + increment
    // does not fit the 32-bit capacity cannot be held and raises bad_alloc.
    T& at(uint32_t i) {
        if (i >= capacity || capacity == 0) grow_to_hold(i);
        if (i >= count) count = i + 1;
        return data[i];
    }
    T& operator[](uint32_t i) { return at(i); }

    // Room for the run of indices first, first + 1, ..., first + n - 1:
    // grows the array exactly as calling at() on each index in that order
    // would (same capacity, the same element in every slot of the storage,
    // whether carried over or freshly constructed), with at most one
    // reallocation. The count stays; the writes that follow raise it. Raises
    // std::bad_alloc, before anything changes, when the last index cannot be
    // held or the storage cannot be allocated.
    //
    // Why one growth is enough. Element by element, the first growth happens
    // at index g: `first` when there is no storage (capacity 0) or the run
    // starts at or past the capacity, otherwise the capacity itself. At that
    // moment the count is g if the indices first..g-1 came before it, and the
    // count as it stands if g is `first`. Each growth ends at its index plus
    // the step, and the run carries on up to that new capacity, so the growths
    // happen at g, g + step, g + 2 * step, ..., the last at the largest of
    // these that is <= the last index. Every later growth copies the whole
    // storage before it, which the run has made live: what the first growth
    // carried over, what the run wrote (and writes again into the final
    // storage anyway) and freshly constructed elements. So one growth at the
    // last growth index, with the count set to its value at the first growth,
    // leaves the same storage.
    void reserve_run(uint64_t first, uint64_t n) {
        if (n == 0) return;
        const uint64_t last = first + n - 1;
        if (capacity != 0 && last < capacity) return;  // every index fits already
        const uint64_t step = increment ? increment : 1;  // as grow_to_hold() steps
        const uint64_t growth_index = (capacity == 0 || first >= capacity) ? first : capacity;
        const uint64_t last_growth_index = growth_index + (last - growth_index) / step * step;
        if (last_growth_index + step > UINT32_MAX) throw std::bad_alloc();
        const uint32_t count_now = count;
        count = growth_index > first ? uint32_t(growth_index) : count_now;
        try {
            grow_to_hold(uint32_t(last_growth_index));
        } catch (...) {
            count = count_now;  // grow_to_hold() left storage and capacity as they were
            throw;
        }
        count = count_now;
    }

    // Element access for the whole run at once: reserve_run(), then the count
    // that at() on each index would leave (at least first + n). Returns
    // data + first, or data when n is 0.
    T* at_run(uint64_t first, uint64_t n) {
        if (n == 0) return data;
        reserve_run(first, n);
        if (first + n > count) count = uint32_t(first + n);
        return data + first;
    }

    // Appends v at index `count`; returns the new count.
    uint32_t push_back(const T& v) {
        at(count) = v;
        return count;
    }

    // Frees the storage; capacity, count and data become 0, increment and
    // reserved stay.
    void clear() {
        if (data) delete[] data;
        data = nullptr;
        count = 0;
        capacity = 0;
    }

    // Takes a verbatim copy of all five fields of `other`: both records then
    // refer to the same storage, and exactly one of them may free it.
    void share_storage_of(const dyn_array& other) {
        capacity = other.capacity;
        count = other.count;
        data = other.data;
        increment = other.increment;
        reserved = other.reserved;
    }

private:
    void grow_to_hold(uint32_t i) {
        const uint64_t wanted = uint64_t(i) + (increment ? increment : 1);
        if (wanted > UINT32_MAX) throw std::bad_alloc();
        const uint32_t new_capacity = uint32_t(wanted);
        T* fresh = new T[new_capacity];  // may throw; the array is unchanged then
        if (data) {
            try {
                for (uint32_t k = 0; k < count; ++k) fresh[k] = data[k];
            } catch (...) {
                delete[] fresh;
                throw;
            }
            delete[] data;
        }
        data = fresh;
        capacity = new_capacity;
    }
};

static_assert(sizeof(dyn_array<float>) == 24, "dyn_array record is five fields, 24 bytes");
static_assert(offsetof(dyn_array<float>, capacity) == 0, "dyn_array layout");
static_assert(offsetof(dyn_array<float>, count) == 4, "dyn_array layout");
static_assert(offsetof(dyn_array<float>, data) == 8, "dyn_array layout");
static_assert(offsetof(dyn_array<float>, increment) == 16, "dyn_array layout");
static_assert(offsetof(dyn_array<float>, reserved) == 20, "dyn_array layout");

// Text: characters without a terminating zero, growth increment 100.
struct dyn_string : dyn_array<char> {
    static constexpr uint32_t text_increment = 100;

    dyn_string() : dyn_array<char>(text_increment) {}
    explicit dyn_string(const char* text) : dyn_array<char>(text_increment) { assign(text); }
    dyn_string(const dyn_string& other) : dyn_array<char>(text_increment) { copy_text(other); }
    dyn_string& operator=(const dyn_string& other) {
        copy_text(other);
        return *this;
    }
    dyn_string& operator=(const char* text) {
        assign(text);
        return *this;
    }

    // Empties the text, then appends every character before the zero.
    // An empty text leaves no storage.
    void assign(const char* text) {
        clear();
        for (const char* c = text; *c; ++c) push_back(*c);
    }

    // Number of characters: `count`, less one when the last stored character
    // is a zero.
    uint32_t length() const {
        if (count == 0) return 0;
        return data[count - 1] == '\0' ? count - 1 : count;
    }

    // Copies the characters of `other` below its length; copying a text into
    // itself changes nothing.
    void copy_text(const dyn_string& other) {
        if (&other == this) return;
        const uint32_t n = other.length();
        clear();
        for (uint32_t k = 0; k < n; ++k) push_back(other.data[k]);
    }

    bool equals(const char* text) const {
        const uint32_t n = length();
        return std::strlen(text) == n && (n == 0 || std::memcmp(data, text, n) == 0);
    }
};

static_assert(sizeof(dyn_string) == 24, "a text has exactly the dyn_array record");
