// Float to integer conversion of user input without undefined behaviour.
#pragma once

#include <cstdint>

// Truncates toward zero to a signed 32-bit integer. A value that has no such
// integer (NaN, the infinities, anything below -2^31 or at or above 2^31,
// such as 1e30) gives 0: it is not a count that can be honoured, and 0 asks
// for no work instead of an unbounded amount of it.
inline int32_t truncate_to_int32(float v) {
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return 0;  // NaN fails both tests
    return int32_t(v);
}
