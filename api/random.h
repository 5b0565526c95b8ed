// The one random source of every library and the host: the C runtime's rand(),
// reduced to 15 bits (0 to 32767). Nothing here seeds it. Always going through
// rand() itself lets a host seed it and a test interpose it to script draws.
#pragma once

#include <cstdlib>

inline int qel_rand15() { return std::rand() % 32768; }

// A draw quantised to `steps` levels: rand15 mod steps, from 0 to steps - 1.
// Every module that wants a fraction reduces its draws this way first.
inline int qel_rand_quantised(int steps) { return qel_rand15() % steps; }

// A quantised draw times `unit` (the step between levels, as the caller
// spells it), the product formed in Real:
//   qel_rand_fraction<double>(10000, 0.0001) is one of 0, 0.0001, ..., 0.9999.
// A module that divides by the level count instead (a different rounding)
// divides qel_rand_quantised itself.
template <typename Real>
Real qel_rand_fraction(int steps, double unit) {
    return Real(qel_rand_quantised(steps)) * Real(unit);
}
