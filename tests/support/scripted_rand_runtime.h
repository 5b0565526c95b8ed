// The C runtime's own rand(), where the test's rand() sends the calls no
// script answers. Each platform finds it its own way:
// scripted_rand_dlsym.cpp on Linux (the next rand() after the test
// executable's) and tests/windows/scripted_rand_msvcrt.cpp on Windows
// (msvcrt.dll's).
#pragma once

namespace scripted_rand {

int runtime_rand();

}  // namespace scripted_rand
