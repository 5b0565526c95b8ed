/*
 * Sends the process's new and delete through malloc and free, with whichever hooks are set called
 * around them. The array and sized forms forward to the two plain ones, so a block meets each hook
 * once.
 */
#include "allocation_hooks.h"

#include <cstdlib>
#include <new>

namespace allocation_hooks {

void (*before_new)(size_t) = nullptr;
void (*after_new)(void*, size_t) = nullptr;
void (*before_delete)(void*) = nullptr;

}  // namespace allocation_hooks

void* operator new(size_t size) {
    if (allocation_hooks::before_new) allocation_hooks::before_new(size);
    // malloc(0) may return null, which would look like exhausted memory, so an empty request takes
    // one byte.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    if (allocation_hooks::after_new) allocation_hooks::after_new(p, size);
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
// The replacements pair with each other: every pointer came from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    if (!p) return;
    if (allocation_hooks::before_delete) allocation_hooks::before_delete(p);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop
