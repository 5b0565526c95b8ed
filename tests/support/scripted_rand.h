// The test executables define rand() themselves (and export it), so that every
// call of the code under test, in a linked library or in a loaded plug-in,
// comes here. By default a call goes on to the C runtime's rand(); a test may
// script the results and counts every call either way. On Windows a DLL calls
// msvcrt.dll's rand() through its import table; tests/windows/dll_modules.cpp
// points that entry here when it loads the DLL.
#pragma once

#include <cstdint>
#include <vector>

namespace scripted_rand {

// Calls since the last reset().
uint64_t calls();

// Forget the script and the count; calls go to the runtime's rand() again.
void reset();

// The next calls return these values in order; once they are used up, the
// pattern repeats from the start. An empty script means pass-through.
void script(std::vector<int> values);

// Every call returns v.
void always(int v);

// Scripts and counts for the life of one test scope.
struct scope {
    scope() { reset(); }
    ~scope() { reset(); }
};

// `count` draws in [0, 32767] from a linear congruential generator started
// at `seed`: the same stream on every run and platform, for tests that
// animate a module over many frames.
inline std::vector<int> reproducible_draws(uint32_t seed, int count) {
    std::vector<int> draws;
    uint32_t state = seed;
    for (int d = 0; d < count; ++d) {
        state = state * 1103515245u + 12345u;
        draws.push_back(int(state >> 16) & 0x7FFF);
    }
    return draws;
}

}  // namespace scripted_rand
