// Out of memory at every allocation of every module's early life.
//
// This executable replaces the global allocation functions (allocation_hooks.h;
// the plug-ins it
// loads bind to them too) so that it can make exactly the k-th allocation a
// library asks for throw std::bad_alloc. For every module of every library
// under test and every k along create, describe, declare, the first frames
// with growing and shrinking counts, release and destroy, one life runs with
// that allocation failing and every other one succeeding. Each life must
//   - let the standard out-of-memory exception out of the library (no other
//     exception, no crash, and no failure silently swallowed),
//   - leave every published record readable and consistent, right after the
//     failure and in every later frame,
//   - compute the following frames and release as usual,
//   - leak nothing: every block allocated in the life is freed by its end,
//   - give the caller its x87 control word back, however the call ends: each
//     call is made at 53-bit precision (a Windows x64 thread's), which the
//     modules raise for their long double steps.
// Freed blocks are overwritten before they go back to malloc, so a record
// left naming freed storage shows as garbage even without the sanitizers.
#include <fpu_control.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "allocation_hooks.h"
#include "plugin_under_test.h"
#include "scripted_rand.h"

namespace {

struct allocation_counter {
    bool counting = false;  // only the library's own calls count toward k
    uint64_t calls = 0;
    uint64_t fail_at = 0;   // 0: none fails
    bool failed = false;    // the chosen allocation has been refused
    int64_t live_blocks = 0;
};
allocation_counter allocations;

constexpr unsigned char freed_byte = 0xFF;

constexpr fpu_control_t caller_word = 0x027F;  // 53-bit precision, as a Windows x64 thread starts

}  // namespace

namespace {

void count_or_refuse(size_t) {
    if (allocations.counting && ++allocations.calls == allocations.fail_at) {
        allocations.failed = true;
        throw std::bad_alloc();
    }
}
void count_live(void*, size_t) { ++allocations.live_blocks; }
void overwrite_freed(void* p) {
    --allocations.live_blocks;
    std::memset(p, freed_byte, malloc_usable_size(p));
}

// Installed before any test runs.
const bool hooks_installed = [] {
    allocation_hooks::before_new = count_or_refuse;
    allocation_hooks::after_new = count_live;
    allocation_hooks::before_delete = overwrite_freed;
    return true;
}();

}  // namespace

namespace {

using reliability::module_host;

// The frames of every life: counts grow, shrink to nothing and grow again,
// and modifiers receive as many particles.
struct frame_plan {
    float count;  // for every "num_" input; below 0: leave the declared default
    uint32_t fed_particles;
};
const frame_plan frames[] = {{-1.0f, 60}, {250.0f, 300}, {20.0f, 10}, {0.0f, 0}, {120.0f, 150}};
constexpr float frame_delta = 1.0f;

// One module's life with allocation number `fail_at` of the library refused
// (0: none). Returns the number of allocations the library made.
class life {
public:
    life(const reliability::loaded_library& lib, int index, uint64_t fail_at)
        : lib_(lib), index_(index), fail_at_(fail_at) {}

    uint64_t run() {
        std::vector<int> draws;
        for (int d = 0; d < 97; ++d) draws.push_back(d * 7919 % 32768);
        scripted_rand::script(draws);  // the same draws in every life, so the same allocations
        allocations.calls = 0;
        allocations.fail_at = fail_at_;
        allocations.failed = false;
        {
            module_host host;
            live_in(host);
        }
        allocations.fail_at = 0;
        if (fail_at_ != 0 && !allocations.failed)
            ADD_FAILURE() << where() << "made fewer allocations than in the life without failures";
        return allocations.calls;
    }

private:
    std::string where() const {
        return lib_.deliverable + " module " + std::to_string(index_) + ", allocation " +
               std::to_string(fail_at_) + ": ";
    }

    // Calls into the library with the failure armed. True when the call let
    // std::bad_alloc out.
    template <typename F>
    bool guarded(const char* step, F call) {
        const bool failed_before = allocations.failed;
        bool threw = false;
        fpu_control_t thread_word, word_after;
        _FPU_GETCW(thread_word);
        _FPU_SETCW(caller_word);
        allocations.counting = true;
        try {
            call();
        } catch (const std::bad_alloc&) {
            threw = true;
        } catch (const std::exception& e) {
            allocations.counting = false;
            ADD_FAILURE() << where() << step << " threw " << e.what() << " instead of std::bad_alloc";
            threw = true;
        } catch (...) {
            allocations.counting = false;
            ADD_FAILURE() << where() << step << " threw something other than std::bad_alloc";
            threw = true;
        }
        allocations.counting = false;
        _FPU_GETCW(word_after);
        _FPU_SETCW(thread_word);
        if (word_after != caller_word)
            ADD_FAILURE() << where() << step << " left the x87 control word at " << std::hex << word_after
                          << " instead of the caller's " << caller_word;
        if (allocations.failed && !failed_before && !threw)
            ADD_FAILURE() << where() << step << " swallowed the failed allocation";
        if (threw && !(allocations.failed && !failed_before))
            ADD_FAILURE() << where() << step << " threw without a failed allocation";
        return threw;
    }

    void expect_consistent(module_host& host, const std::string& after) {
        const std::string problems = host.published_record_problems();
        if (!problems.empty()) ADD_FAILURE() << where() << "after " << after << ": " << problems;
    }

    void live_in(module_host& host) {
        if (guarded("create_new_module", [&] { host.module = lib_.create(index_); })) return;
        ASSERT_NE(host.module, nullptr);
        host.module->engine_state = &host.engine;
        guarded("describe", [&] { host.module->describe(host.description); });
        // A host runs no frame of a module whose declaration failed; it
        // releases and destroys it.
        const bool declared = !guarded("declare_parameters", [&] {
            host.module->declare_parameters(host.inputs, host.outputs);
        });
        expect_consistent(host, "declare_parameters");
        if (declared) {
            int number = 0;
            for (const frame_plan& plan : frames) run_frame(host, plan, "frame " + std::to_string(++number));
            // One frame more, so that a failure in the last one is followed by a good one too.
            run_frame(host, frames[0], "the frame after the plan");
        }
        if (guarded("release_resources", [&] { host.module->release_resources(); }))
            host.module->release_resources();
        guarded("destroy", [&] { destroy_module(host.module); });
    }

    void run_frame(module_host& host, const frame_plan& plan, const std::string& name) {
        host.feed_particles(plan.fed_particles);
        if (plan.count >= 0.0f) host.set_count_inputs(plan.count);
        host.engine.frame_delta = frame_delta;
        guarded(name.c_str(), [&] { host.module->compute(); });
        expect_consistent(host, name);
    }

    const reliability::loaded_library& lib_;
    int index_;
    uint64_t fail_at_;
};

class AllocationFailure : public ::testing::TestWithParam<std::string> {};

TEST_P(AllocationFailure, EveryAllocationOfEveryModuleMayFail) {
    const reliability::loaded_library& lib = reliability::load_library(GetParam());
    scripted_rand::scope draws;
    const int modules = lib.module_count();
    for (int index = 0; index < modules; ++index) {
        // A first life without failures fills whatever the library keeps for
        // the whole process, and gives the number of allocations to sweep.
        life(lib, index, 0).run();
        const int64_t blocks_before = allocations.live_blocks;
        const uint64_t total = life(lib, index, 0).run();
        ASSERT_EQ(allocations.live_blocks, blocks_before) << lib.deliverable << " module " << index
                                                          << " leaks in a life without failures";
        EXPECT_GT(total, 0u);
        for (uint64_t k = 1; k <= total; ++k) {
            life(lib, index, k).run();
            EXPECT_EQ(allocations.live_blocks, blocks_before)
                << lib.deliverable << " module " << index << " leaks when allocation " << k << " of "
                << total << " fails";
            if (::testing::Test::HasFailure()) return;  // one failing point says it; the rest would repeat it
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, AllocationFailure,
                         ::testing::ValuesIn(reliability::libraries_under_test()), reliability::test_name_of);

}  // namespace
