// The mesh and particle DLLs publish the same bits in a thread at 53-bit x87
// precision (the word a Windows x64 thread starts with, 0x027F) as in one at
// 64 bits (0x037F, which MinGW's start-up sets for the main thread only),
// and each thread has its own word back afterwards. Every run is a thread of
// its own, made with CreateThread, that sets its control word explicitly and
// seeds msvcrt's rand() itself: msvcrt keeps the generator's state per
// thread, so seeding and drawing happen in the same thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "precision_mode_run.h"

namespace {

// Among its first 60,000 draws this seed gives several with the remainder
// 5000, which the random points' first fill shows (checked below).
constexpr unsigned draw_seed = 1;

uint16_t x87_control_word() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

void set_x87_control_word(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

struct thread_run {
    explicit thread_run(uint16_t w) : word(w) {}
    uint16_t word;              // set by the thread before it loads anything
    uint16_t initial_word = 0;  // what the thread started with
    uint16_t word_after = 0;
    precision_mode::run_results results;
    std::string error;
};

DWORD WINAPI run_libraries(void* argument) {
    thread_run& run = *static_cast<thread_run*>(argument);
    run.initial_word = x87_control_word();
    set_x87_control_word(run.word);
    std::srand(draw_seed);
    try {
        run.results = precision_mode::run_mesh_and_particle_modules(QEL_PLUGIN_DIR);
    } catch (const std::exception& e) {
        run.error = e.what();
    }
    run.word_after = x87_control_word();
    return 0;
}

void run_in_new_thread(thread_run& run) {
    HANDLE thread = CreateThread(nullptr, 0, run_libraries, &run, 0, nullptr);
    ASSERT_NE(thread, nullptr) << "CreateThread failed: error " << GetLastError();
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    ASSERT_EQ(run.error, "");
}

std::string hex(uint16_t word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", unsigned(word));
    return text;
}

TEST(PrecisionModeInThreads, DllsPublishTheSameBitsAt53BitsAsAt64) {
    thread_run at_64_bits(0x037F);
    run_in_new_thread(at_64_bits);
    thread_run at_53_bits(0x027F);
    run_in_new_thread(at_53_bits);
    if (HasFatalFailure()) return;
    std::printf("a new thread starts at x87 control word %s\n", hex(at_53_bits.initial_word).c_str());

    ASSERT_GT(precision_mode::coordinates_from_a_half_draw(at_64_bits.results), 0)
        << "no draw with the remainder 5000 reached the random points: the comparison would prove nothing";
    EXPECT_EQ(precision_mode::differences(at_64_bits.results, at_53_bits.results), "");
    EXPECT_EQ(hex(at_64_bits.word_after), hex(0x037F));
    EXPECT_EQ(hex(at_53_bits.word_after), hex(0x027F));
}

}  // namespace
