// The extended-precision scope: inside it long double rounds to 64 bits
// whatever precision the caller set, and the caller's control word, every
// other field of it included, is back afterwards, also when an exception
// leaves the scope.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "x87_precision.h"

namespace {

// 5000 * 0.0001 (the double nearest 0.0001) is 0.5 + 2.4e-17: at 64 bits the
// product keeps the excess, at 53 or 24 bits it rounds to exactly 0.5.
long double excess_over_one_half() {
    volatile int draw = 5000;
    volatile double unit = 0.0001;
    const long double product = static_cast<long double>(draw) * unit;
    return product - 0.5L;
}
const long double excess_at_64_bits = 5000.0L * 0.0001 - 0.5L;  // folded by the compiler, at 64 bits

// Gives the test thread's control word back, whatever a case did to it.
struct thread_word_kept {
    uint16_t word = qel_x87::control_word();
    ~thread_word_kept() { qel_x87::set_control_word(word); }
};

struct caller_mode {
    uint16_t word;
    const char* what;
};
const caller_mode caller_modes[] = {
    {0x037F, "64 bits (Linux, MinGW start-up)"},
    {0x027F, "53 bits (Windows x64 threads)"},
    {0x007F, "24 bits"},
    {0x0E7F, "53 bits, rounding toward zero"},
    {0x027B, "53 bits, division by zero unmasked"},
};

std::string describe(const caller_mode& mode) {
    char text[80];
    std::snprintf(text, sizeof text, "caller word 0x%04X, %s", unsigned(mode.word), mode.what);
    return text;
}

TEST(X87ExtendedPrecisionScope, RaisesOnlyThePrecisionAndGivesTheCallersWordBack) {
    ASSERT_NE(excess_at_64_bits, 0.0L);
    thread_word_kept kept;
    for (const caller_mode& mode : caller_modes) {
        SCOPED_TRACE(describe(mode));
        qel_x87::set_control_word(mode.word);
        {
            const x87_extended_precision_scope extended;
            EXPECT_EQ(qel_x87::control_word(), mode.word | 0x0300);
            EXPECT_EQ(excess_over_one_half(), excess_at_64_bits);
        }
        EXPECT_EQ(qel_x87::control_word(), mode.word);
        const bool caller_is_extended = (mode.word & 0x0300) == 0x0300;
        EXPECT_EQ(excess_over_one_half() != 0.0L, caller_is_extended);  // the caller's precision rounds again
    }
}

TEST(X87ExtendedPrecisionScope, GivesTheCallersWordBackWhenAnExceptionLeaves) {
    thread_word_kept kept;
    for (const caller_mode& mode : caller_modes) {
        SCOPED_TRACE(describe(mode));
        qel_x87::set_control_word(mode.word);
        try {
            const x87_extended_precision_scope extended;
            throw std::runtime_error("leaves the scope");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(qel_x87::control_word(), mode.word);
    }
}

}  // namespace
