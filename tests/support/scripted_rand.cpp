#include "scripted_rand.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

std::vector<int> g_script;
size_t g_next = 0;
uint64_t g_calls = 0;

int runtime_rand() {
    using rand_fn = int (*)();
    static rand_fn real = reinterpret_cast<rand_fn>(dlsym(RTLD_NEXT, "rand"));
    return real ? real() : 0;
}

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

extern "C" __attribute__((visibility("default"))) int rand() noexcept {
    ++g_calls;
    if (g_script.empty()) return runtime_rand();
    const int v = g_script[g_next];
    g_next = (g_next + 1) % g_script.size();
    return v;
}
