// How far the host trusts a record that another library filled in.
#pragma once

#include <cstdint>

#include "dyn_array.h"
#include "mesh.h"

namespace qel_host {

// Elements of a shared array that may be read: no more than its storage
// holds, and none without storage.
template <typename T>
uint32_t readable_count(const dyn_array<T>& a) {
    if (!a.data) return 0;
    return a.count < a.capacity ? a.count : a.capacity;
}

// True when the face names three vertices below `vertex_count`.
inline bool face_in_range(const face3& f, uint32_t vertex_count) {
    return f.a < vertex_count && f.b < vertex_count && f.c < vertex_count;
}

}  // namespace qel_host
