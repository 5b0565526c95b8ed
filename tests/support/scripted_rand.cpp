#include "scripted_rand.h"

#include <cstdlib>

#include "scripted_rand_runtime.h"

namespace {

std::vector<int> g_script;
size_t g_next = 0;
uint64_t g_calls = 0;

}  // namespace

namespace scripted_rand {

uint64_t calls() { return g_calls; }

void reset() {
    g_script.clear();
    g_next = 0;
    g_calls = 0;
}

void script(std::vector<int> values) {
    g_script = std::move(values);
    g_next = 0;
}

void always(int v) { script({v}); }

}  // namespace scripted_rand

// Declared as the C runtime's headers declare it: noexcept with glibc's,
// without with MinGW's msvcrt headers.
extern "C" __attribute__((visibility("default"))) int rand() noexcept(noexcept(::rand())) {
    ++g_calls;
    if (g_script.empty()) return scripted_rand::runtime_rand();
    const int v = g_script[g_next];
    g_next = (g_next + 1) % g_script.size();
    return v;
}
