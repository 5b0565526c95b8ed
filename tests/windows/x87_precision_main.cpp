// main() of the behaviour suites on Windows, which run each program twice
// (tests/windows/CMakeLists.txt):
//
//   <program>                        as MinGW's start-up leaves the main
//                                    thread: x87 precision control at 64 bits
//   <program> --x87-precision=53     the whole run inside a thread made with
//                                    CreateThread whose x87 control word is set
//                                    to 0x027F (53 bits, the default of a
//                                    Windows x64 thread, which hosts built with
//                                    MSVC or clang-cl keep)
//
// The libraries must give the same results either way. After the run the
// control word must be what it was set to: a library may change it for its
// own steps but must give the caller's back.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint16_t precision_control_mask = 0x0300;
constexpr uint16_t precision_64_bits = 0x0300;
constexpr uint16_t control_word_53_bits = 0x027F;  // all exceptions masked, round to nearest, 53 bits

uint16_t x87_control_word() {
    uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

void set_x87_control_word(uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

// The exit status of a run and the control word it ends with.
struct run_result {
    int status;
    uint16_t control_word_after;
};

DWORD WINAPI run_at_53_bits(void* result) {
    set_x87_control_word(control_word_53_bits);
    auto* r = static_cast<run_result*>(result);
    r->status = RUN_ALL_TESTS();
    r->control_word_after = x87_control_word();
    return 0;
}

int check_control_word(const char* when, uint16_t word, uint16_t expected, uint16_t mask) {
    if ((word & mask) == (expected & mask)) return 0;
    std::fprintf(stderr, "x87 control word %s: 0x%04X, expected 0x%04X (mask 0x%04X)\n", when, word, expected,
                 mask);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const bool at_53_bits = argc > 1 && std::strcmp(argv[1], "--x87-precision=53") == 0;
    if (!at_53_bits) {
        if (check_control_word("at start", x87_control_word(), precision_64_bits, precision_control_mask))
            return 1;
        const uint16_t before = x87_control_word();
        const int status = RUN_ALL_TESTS();
        return status | check_control_word("after the run", x87_control_word(), before, 0xFFFF);
    }
    std::printf("running every test in a thread with x87 control word 0x%04X (53-bit precision)\n",
                control_word_53_bits);
    run_result result{1, 0};
    // As large a stack as a Linux main thread has: some cases keep big arrays there.
    const SIZE_T stack_reserve = 8u << 20;
    HANDLE thread =
        CreateThread(nullptr, stack_reserve, run_at_53_bits, &result, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) {
        std::fprintf(stderr, "CreateThread failed (error %lu)\n", GetLastError());
        return 1;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return result.status | check_control_word("after the run", result.control_word_after, control_word_53_bits, 0xFFFF);
}
