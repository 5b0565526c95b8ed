// The x87 precision a benchmark's caller runs its modules with: 64 bits, as
// Linux threads and MinGW programs start, or 53 bits, as a Windows x64 thread
// starts. Modules with long double steps raise it to 64 bits for those steps
// and give the caller's word back; benchmarks take the argument
// caller_at_64_bits or caller_at_53_bits and compare the two.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "x87_precision.h"

constexpr int64_t caller_at_64_bits = 0x037F;
constexpr int64_t caller_at_53_bits = 0x027F;

// Sets the benchmark's caller word (its argument 0) for the life of the
// object; the thread's own word comes back afterwards.
class caller_precision {
public:
    explicit caller_precision(const benchmark::State& state) {
        qel_x87::set_control_word(uint16_t(state.range(0)));
    }
    ~caller_precision() { qel_x87::set_control_word(thread_word_); }
    caller_precision(const caller_precision&) = delete;
    caller_precision& operator=(const caller_precision&) = delete;

private:
    uint16_t thread_word_ = qel_x87::control_word();
};

// Runs a benchmark once with each caller word:
// BENCHMARK(BM_Step)->Apply(at_both_caller_precisions).
inline void at_both_caller_precisions(benchmark::internal::Benchmark* b) {
    b->Arg(caller_at_64_bits)->Arg(caller_at_53_bits);
}

// "BM_Name/895" (0x037F) and "BM_Name/639" (0x027F): the names the reporter keeps.
inline std::string at_64_bits(const std::string& name) { return name + "/" + std::to_string(caller_at_64_bits); }
inline std::string at_53_bits(const std::string& name) { return name + "/" + std::to_string(caller_at_53_bits); }
