// The shape modules' computes, each run by a caller at 64-bit x87 precision
// (Linux, MinGW programs) and by one at 53 bits (a Windows x64 thread):
//
//   needle               every frame: five points from the size
//   random points        1,000 points appended (3,000 draws) every other frame
//   rays                 a fan of 1,000 rays rebuilt every frame
//   disc                 a ring of 1,000 segments rebuilt every frame
//
// The modules' long double steps run at 64 bits either way: a caller at 53
// bits costs one raise of the precision and one restore per compute.
// Afterwards it prints, per module, the time under the 53-bit caller over the
// time under the 64-bit one (target: at most 1.10, within the run-to-run
// noise of a shared machine).
#include <benchmark/benchmark.h>

#include "caller_precision.h"
#include "ratio_reporter.h"

#include <cstdio>
#include <string>
#include <vector>

#include "disc.h"
#include "module_table.h"
#include "needle.h"
#include "random_points.h"
#include "rays.h"

namespace {

// One shape module, created through the library's table and declared, of
// class M; its parameters are read through the class's own pointers.
template <typename M>
class declared_shape {
public:
    explicit declared_shape(mesh_shapes_index index) : module_(create_mesh_shapes_module(index)) {
        module_->declare_parameters(inputs_, outputs_);
    }
    ~declared_shape() {
        module_->release_resources();
        destroy_module(module_);
        for (qel_param_list* list : {&inputs_, &outputs_})
            for (uint32_t i = 0; i < list->parameters.count; ++i) destroy_parameter(list->parameters.data[i]);
    }
    declared_shape(const declared_shape&) = delete;
    declared_shape& operator=(const declared_shape&) = delete;

    M& operator*() { return *static_cast<M*>(module_); }
    M* operator->() { return static_cast<M*>(module_); }

private:
    qel_param_list inputs_, outputs_;
    qel_module* module_;
};

void BM_Needle(benchmark::State& state) {
    declared_shape<qel_module_plugin> needle(mesh_shapes_needle);
    const caller_precision caller(state);
    for (auto _ : state) {
        needle->compute();
        benchmark::DoNotOptimize(needle->mesh.content->vertices.data);
    }
}

void BM_RandomPoints(benchmark::State& state) {
    declared_shape<qel_module_mesh_rand_points> points(mesh_shapes_random_points);
    points->num_points_param->set(1000.0f, 0);
    points->compute();  // the first fill
    const caller_precision caller(state);
    float requested = 1000.0f;
    for (auto _ : state) {
        requested = requested == 1000.0f ? 2000.0f : 1000.0f;  // grow by 1,000, then cut back
        points->num_points_param->set(requested, 0);
        points->compute();
        benchmark::DoNotOptimize(points->mesh.content->vertices.data);
    }
}

// A module whose count input alternates between two values, so that every
// compute builds its mesh anew.
template <typename M, qel_param_float* M::*count_param>
void rebuilt_every_frame(benchmark::State& state, mesh_shapes_index index, float count) {
    declared_shape<M> shape(index);
    const caller_precision caller(state);
    float requested = count;
    for (auto _ : state) {
        requested = requested == count ? count + 1.0f : count;
        ((*shape).*count_param)->set(requested, 0);
        shape->compute();
        benchmark::DoNotOptimize(shape->mesh.content->vertices.data);
    }
}

// 1,001 or 1,002 rays: a fan of 1,000 or 1,001.
void BM_Rays(benchmark::State& state) {
    rebuilt_every_frame<qel_module_mesh_rays, &qel_module_mesh_rays::num_rays_param>(state, mesh_shapes_rays,
                                                                                     1001.0f);
}

void BM_Disc(benchmark::State& state) {
    rebuilt_every_frame<qel_module_mesh_disc, &qel_module_mesh_disc::num_segments_param>(state, mesh_shapes_disc,
                                                                                         1000.0f);
}

const char* const measured[] = {"BM_Needle", "BM_RandomPoints", "BM_Rays", "BM_Disc"};

BENCHMARK(BM_Needle)->Apply(at_both_caller_precisions);
BENCHMARK(BM_RandomPoints)->Apply(at_both_caller_precisions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rays)->Apply(at_both_caller_precisions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Disc)->Apply(at_both_caller_precisions)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    ratio_reporter reporter;
    run_benchmarks(argc, argv, reporter, 5);
    std::printf("fastest of the repetitions, caller at 64 bits / at 53 bits, and 53-bit caller / 64-bit caller:\n");
    for (const char* name : measured) {
        const double at_64 = reporter[at_64_bits(name)] * 1e9;
        const double at_53 = reporter[at_53_bits(name)] * 1e9;
        if (at_64 <= 0 || at_53 <= 0) continue;
        std::printf("  %-16s %10.0f ns %10.0f ns   %.3f%s\n", name + 3, at_64, at_53, at_53 / at_64,
                    target_text(at_53 / at_64, 1.10).c_str());
    }
    return 0;
}
