// Replaced global allocation functions for the executables that watch
// allocations: an allocation that must fail, a count of live blocks, the
// order of frees, a size no allocation may exceed. Linking
// allocation_hooks.cpp (the object library qel_allocation_hooks) replaces
// operator new and delete in the whole process, the plug-ins it loads
// included, so such a test is an executable of its own. Every block comes
// from malloc and goes back to free; the hooks run around that.
#pragma once

#include <cstddef>

namespace allocation_hooks {

// Before a block of `size` bytes is allocated; may throw std::bad_alloc to
// refuse it, or end the process.
extern void (*before_new)(size_t size);
// After a block was allocated.
extern void (*after_new)(void* block, size_t size);
// Before a block (never null) is freed.
extern void (*before_delete)(void* block);

}  // namespace allocation_hooks
