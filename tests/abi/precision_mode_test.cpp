// The mesh and particle libraries, loaded from their .so files, publish the
// same bits whatever x87 precision the calling thread runs with, and give the
// caller its control word back. The draws are scripted, so that every run
// sees the same ones, among them draws whose remainder mod 10000 is 5000:
// 5000 * 0.0001 is 0.5 + 2.4e-17 at 64 bits and exactly 0.5 at 53.
#include <fpu_control.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "precision_mode_run.h"
#include "scripted_rand.h"

namespace {

using precision_mode::run_results;

std::vector<int> draws() {
    std::vector<int> values = {5000, 15000, 25000};
    for (int d = 0; d < 997; ++d) values.push_back((d * 7919 + 1) % 32768);
    return values;
}

fpu_control_t thread_word() {
    fpu_control_t word;
    _FPU_GETCW(word);
    return word;
}

struct thread_word_kept {
    fpu_control_t word = thread_word();
    ~thread_word_kept() { _FPU_SETCW(word); }
};

// The libraries' run by a caller at `word`; `word_after` is the caller's word
// once the run is over.
run_results run_at(fpu_control_t word, fpu_control_t& word_after) {
    const thread_word_kept kept;
    scripted_rand::script(draws());
    _FPU_SETCW(word);
    run_results results = precision_mode::run_mesh_and_particle_modules(QEL_PLUGIN_DIR);
    word_after = thread_word();
    return results;
}

std::string hex(fpu_control_t word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", unsigned(word));
    return text;
}

TEST(PrecisionMode, ModulesPublishTheSameBitsWhateverTheCallersPrecision) {
    scripted_rand::scope draws_scripted;
    fpu_control_t after = 0;
    const run_results at_64_bits = run_at(0x037F, after);
    EXPECT_EQ(hex(after), hex(0x037F));
    ASSERT_GT(precision_mode::coordinates_from_a_half_draw(at_64_bits), 0)
        << "no draw with the remainder 5000 reached the random points: the comparison would prove nothing";

    const struct {
        fpu_control_t word;
        const char* what;
    } callers[] = {
        {0x027F, "53 bits, as a Windows x64 thread starts"},
        {0x007F, "24 bits"},
    };
    for (const auto& caller : callers) {
        SCOPED_TRACE(hex(caller.word) + ", " + caller.what);
        const run_results results = run_at(caller.word, after);
        EXPECT_EQ(precision_mode::differences(at_64_bits, results), "");
        EXPECT_EQ(hex(after), hex(caller.word));
    }
}

}  // namespace
