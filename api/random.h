// The one random source of every library and the host: the C runtime's rand(),
// reduced to 15 bits (0 to 32767). Nothing here seeds it. Always going through
// rand() itself lets a host seed it and a test interpose it to script draws.
#pragma once

#include <cstdlib>

inline int qel_rand15() { return std::rand() % 32768; }
