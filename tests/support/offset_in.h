// Where a field lies in an object, in bytes from the object's start: for the
// layout tests of classes with virtual operations, whose offsets offsetof
// may not be asked for.
#pragma once

#include <cstddef>

template <typename C, typename F>
size_t offset_in(const C& object, const F& field) {
    return size_t(reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&object));
}
