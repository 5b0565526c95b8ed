// The fountain modules at a million particles, each against a plain loop that
// does the least the same work can do, all in one run; the ratios are printed
// at the end.
//
//   emitter step, no births        vs  one read and write of the array
//   emitter step, every one born   vs  read and write plus eight million draws
//   a million draws                (rand() itself, which no module may replace)
//   raise 100 -> 1,000,000, paused vs  allocating and constructing the particles once
//   raise 100 -> 1,000,000, 1/60   vs  a step in which every particle is born, and vs
//                                      that step plus allocating and constructing
//   wind, size noise               vs  one read and write of the array (size noise
//                                      also vs that plus a million draws)
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <initializer_list>

#include "module_table.h"
#include "hosted_rig.h"
#include "module.h"
#include "parameter.h"
#include "particles.h"
#include "random.h"
#include "spray_emitter.h"

namespace {

constexpr uint32_t million = 1000000;
constexpr float frame_60hz = 1.0f / 60.0f;

// One module with its host-side lists and engine state (tests/support).
using hosted_module = hosted_rig<create_particles_module>;

// An emitter holding `n` particles after its reset and one normal step.
std::unique_ptr<hosted_module> emitter_with(float n) {
    auto e = std::make_unique<hosted_module>(0);
    e->set_float("num_particles", n);
    e->frame(0.0f);
    e->frame(0.0f);
    return e;
}

// An emitter whose particles all live far longer than any benchmark runs.
std::unique_ptr<hosted_module> long_lived_emitter() {
    auto e = emitter_with(float(million));
    e->set_float("particle_lifetime_base", 1e9f);
    e->frame(10.0f);  // every particle born with the long lifetime
    return e;
}

void floor_read_write(benchmark::State& state) {
    dyn_array<qel_particle> a(particle_array_increment);
    a.at(million - 1);
    const float dt = frame_60hz;
    for (auto _ : state) {
        qel_particle* p = a.data;
        for (uint32_t i = 0; i < a.count; ++i) {
            p[i].age += dt;
            p[i].position.x += dt * p[i].speed.x;
            p[i].position.y += dt * p[i].speed.y;
            p[i].position.z += dt * p[i].speed.z;
        }
        benchmark::ClobberMemory();
    }
}

void emitter_step_no_births(benchmark::State& state) {
    auto e = long_lived_emitter();
    for (auto _ : state) e->frame(frame_60hz);
}

void emitter_step_all_born(benchmark::State& state) {
    auto e = emitter_with(float(million));
    e->set_float("particle_lifetime_base", 0.0f);
    e->set_float("particle_lifetime_random_weight", 0.0f);
    e->frame(10.0f);  // parked particles have lifetime 2: give every one a birth with lifetime 0
    for (auto _ : state) e->frame(frame_60hz);
}

// What the draws alone cost: a million calls of the process-wide rand().
void draws_million(benchmark::State& state) {
    for (auto _ : state) {
        int sum = 0;
        for (uint32_t i = 0; i < million; ++i) sum += qel_rand15();
        benchmark::DoNotOptimize(sum);
    }
}

void floor_allocate_construct(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qel_particle* fresh = new qel_particle[million];
        benchmark::DoNotOptimize(fresh);
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        delete[] fresh;
    }
}

// One compute that raises "num_particles" from 100 to a million; setting up
// the emitter and freeing it afterwards are not timed.
void raise_to_million(benchmark::State& state, float dt) {
    for (auto _ : state) {
        auto e = emitter_with(100.0f);
        e->set_float("num_particles", float(million));
        const auto start = std::chrono::steady_clock::now();
        e->frame(dt);
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}
void raise_paused(benchmark::State& state) { raise_to_million(state, 0.0f); }
void raise_running(benchmark::State& state) { raise_to_million(state, frame_60hz); }

void wind_step(benchmark::State& state) {
    auto e = long_lived_emitter();
    hosted_module wind(1);
    wind.input<qel_param_float3>("wind")->set(0.5f, 0);
    wind.feed_from(*e);
    for (auto _ : state) wind.frame(frame_60hz);
}

void size_noise_step(benchmark::State& state) {
    auto e = long_lived_emitter();
    hosted_module noise(2);
    noise.feed_from(*e);
    for (auto _ : state) noise.frame(frame_60hz);
}

BENCHMARK(floor_read_write)->Unit(benchmark::kMillisecond);
BENCHMARK(draws_million)->Unit(benchmark::kMillisecond);
BENCHMARK(emitter_step_no_births)->Unit(benchmark::kMillisecond);
BENCHMARK(emitter_step_all_born)->Unit(benchmark::kMillisecond);
BENCHMARK(floor_allocate_construct)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(raise_paused)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(raise_running)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(wind_step)->Unit(benchmark::kMillisecond);
BENCHMARK(size_noise_step)->Unit(benchmark::kMillisecond);


// ours / (sum of the references); a target of 0 means none is set.
void print_ratio(const ratio_reporter& r, const char* what, const std::string& ours,
                 std::initializer_list<std::pair<double, std::string>> references, double target) {
    double reference = 0.0;
    for (const auto& [weight, name] : references) {
        if (r[name] <= 0.0) return;  // filtered out of this run
        reference += weight * r[name];
    }
    if (r[ours] <= 0.0) return;
    const double ratio = r[ours] / reference;
    std::printf("%-50s %8.2f ms / %8.2f ms = %5.2f", what, r[ours] * 1e3, reference * 1e3, ratio);
    if (target > 0.0) std::printf("%s", target_text(ratio, target).c_str());
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    ratio_reporter reporter;
    run_benchmarks(argc, argv, reporter);

    const std::string rw = "floor_read_write", alloc = "floor_allocate_construct/manual_time",
                      born = "emitter_step_all_born", draws = "draws_million";
    std::printf("\nratios at %u particles:\n", million);
    print_ratio(reporter, "(a) step, no births / read+write", "emitter_step_no_births", {{1, rw}}, 1.5);
    print_ratio(reporter, "(b) step, all born / (read+write + 8M draws)", born, {{1, rw}, {8, draws}}, 0);
    print_ratio(reporter, "(c) raise paused / allocate+construct", "raise_paused/manual_time", {{1, alloc}}, 2.0);
    print_ratio(reporter, "(c) raise at 1/60 / step, all born", "raise_running/manual_time", {{1, born}}, 1.5);
    print_ratio(reporter, "(c) raise at 1/60 / (allocate+construct + all born)", "raise_running/manual_time",
                {{1, alloc}, {1, born}}, 0);
    print_ratio(reporter, "(d) wind / read+write", "wind_step", {{1, rw}}, 0);
    print_ratio(reporter, "(d) size noise / read+write", "size_noise_step", {{1, rw}}, 0);
    print_ratio(reporter, "(d) size noise / (read+write + 1M draws)", "size_noise_step", {{1, rw}, {1, draws}}, 0);
    if (reporter[born] > 0.0)
        std::printf("(b) step, every particle born: %.1f ns per particle (eight draws each)\n",
                    reporter[born] * 1e9 / million);
    return 0;
}
