// The metaballs frame, measured side by side on the same ball positions:
//   Frame      update_balls + polygonize, as the module runs them each frame;
//   FullGrid   the straightforward reference: the field at all 68,921 grid
//              points, marching cubes over all 64,000 voxels, normals of its
//              vertices;
//   Floor      only the unavoidable work: the field at the grid points the
//              tracked surface needs, plus the normals of the emitted vertices.
//   ModuleFrame the module's compute on the same ball positions, by a caller
//              at 64-bit x87 precision (Linux, MinGW programs) and by one at
//              53 bits (a Windows x64 thread), for which the module raises
//              the precision of its field sums and restores it afterwards.
// Afterwards it prints FullGrid / Frame (target: at least 5),
// Frame / Floor (target: at most 1.5) and the module's compute under the
// 53-bit caller over that under the 64-bit one (target: at most 1.05, within
// the run-to-run noise of a shared machine; the switch itself costs about
// 2 ns of a frame's 250 us).
#include <benchmark/benchmark.h>

#include "caller_precision.h"
#include "ratio_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "module_table.h"
#include "full_grid_sweep.h"
#include "marching_cubes_tables.h"
#include "metaball_field.h"
#include "metaballs_module.h"
#include "parameter.h"

namespace {

using metaballs::metaball;
using metaballs::metaball_field;

constexpr float frame_step = 1.0f / 60.0f;
constexpr int ball_sets = 8;

// Ball positions of the running module: twelve balls, sampled every 100
// frames of one animation after it has spread out.
struct ball_states {
    std::vector<std::vector<metaball>> sets;
    ball_states() {
        std::srand(2024);
        metaball_field field;
        field.set_grid_size(40);
        for (int frame = 1; frame <= 100 * (ball_sets + 2); ++frame) {
            field.update_balls(frame_step);
            if (frame % 100 == 0 && frame > 200)
                sets.emplace_back(field.balls, field.balls + metaballs::max_balls);
        }
    }
};

const ball_states& states() {
    static const ball_states s;
    return s;
}

void load(metaball_field& field, int set) {
    const std::vector<metaball>& balls = states().sets[size_t(set)];
    std::copy(balls.begin(), balls.end(), field.balls);
}

struct prepared_field {
    metaball_field field;
    prepared_field() {
        field.set_grid_size(40);
    }
};

void BM_Frame(benchmark::State& state) {
    prepared_field p;
    int set = 0;
    uint64_t vertices = 0, frames = 0;
    for (auto _ : state) {
        load(p.field, set);  // a copy of 32 ball records: nothing beside the frame
        set = (set + 1) % ball_sets;
        p.field.update_balls(frame_step);
        p.field.polygonize();
        benchmark::DoNotOptimize(p.field.faces.data);
        vertices += uint64_t(p.field.num_vertices);
        ++frames;
    }
    state.counters["vertices"] = double(vertices) / double(frames);
}

void BM_FullGrid(benchmark::State& state) {
    prepared_field p;
    reference::full_grid_sweep sweep;
    int set = 0;
    for (auto _ : state) {
        load(p.field, set);
        set = (set + 1) % ball_sets;
        p.field.update_balls(frame_step);
        sweep.run(p.field, true);
        benchmark::DoNotOptimize(sweep.faces.data());
    }
}

// The grid points and vertices each ball set's frame needs, found once.
struct floor_work {
    std::vector<std::vector<float>> points;  // x, y, z of each evaluated grid point
    std::vector<metaball_field*> fields;     // each holding its frame's vertices
    floor_work() {
        for (int set = 0; set < ball_sets; ++set) {
            auto* f = new metaball_field;
            f->set_grid_size(40);
            load(*f, set);
            f->update_balls(frame_step);
            f->polygonize();
            std::vector<float> xyz;
            const int n = f->grid_size;
            for (int k = 1; k < n; ++k)
                for (int j = 1; j < n; ++j)
                    for (int i = 1; i < n; ++i)
                        if (f->is_point_computed(i, j, k)) {
                            xyz.push_back(f->grid_to_world(i));
                            xyz.push_back(f->grid_to_world(j));
                            xyz.push_back(f->grid_to_world(k));
                        }
            points.push_back(xyz);
            fields.push_back(f);
        }
    }
    ~floor_work() {
        for (metaball_field* f : fields) delete f;
    }
};

void BM_Floor(benchmark::State& state) {
    floor_work work;
    std::vector<float> energy(41 * 41 * 41);
    int set = 0;
    uint64_t points = 0, frames = 0;
    for (auto _ : state) {
        metaball_field& f = *work.fields[size_t(set)];
        const std::vector<float>& xyz = work.points[size_t(set)];
        for (size_t p = 0; p < xyz.size(); p += 3) energy[p / 3] = f.field_energy(xyz[p], xyz[p + 1], xyz[p + 2]);
        f.compute_normals_from(0);
        benchmark::DoNotOptimize(energy.data());
        benchmark::DoNotOptimize(f.normals.data);
        points += xyz.size() / 3;
        ++frames;
        set = (set + 1) % ball_sets;
    }
    state.counters["points"] = double(points) / double(frames);
}

// The module as the host runs it: the frame of BM_Frame, then the output
// published.
void BM_ModuleFrame(benchmark::State& state) {
    qel_param_list in, out;
    qel_engine_state engine{0, frame_step};
    qel_module* module = create_metaballs_module(metaballs_surface);
    module->engine_state = &engine;
    module->declare_parameters(in, out);
    auto& metaballs = *static_cast<qel_module_metaballs*>(module);
    int set = 0;
    {
        const caller_precision caller(state);
        for (auto _ : state) {
            load(metaballs.field, set);
            set = (set + 1) % ball_sets;
            module->compute();
            benchmark::DoNotOptimize(metaballs.mesh.content->faces.data);
        }
    }
    module->release_resources();
    destroy_module(module);
    destroy_parameter(out.parameters.data[0]);
}

BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullGrid)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModuleFrame)->Apply(at_both_caller_precisions)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
    ratio_reporter reporter;
    run_benchmarks(argc, argv, reporter, 5);
    const double frame = reporter["BM_Frame"] * 1e6;
    const double full = reporter["BM_FullGrid"] * 1e6;
    const double floor = reporter["BM_Floor"] * 1e6;
    if (frame > 0 && full > 0 && floor > 0) {
        std::printf("fastest of the repetitions: frame %.0f us, full grid %.0f us, floor %.0f us\n", frame, full,
                    floor);
        std::printf("full grid / frame: %.1f%s\n", full / frame, target_text(full / frame, 5.0, true).c_str());
        std::printf("frame / floor:     %.2f%s\n", frame / floor, target_text(frame / floor, 1.5).c_str());
    }
    const double module_64 = reporter[at_64_bits("BM_ModuleFrame")] * 1e6;
    const double module_53 = reporter[at_53_bits("BM_ModuleFrame")] * 1e6;
    if (module_64 > 0 && module_53 > 0) {
        std::printf("module frame, caller at 64 bits %.0f us, at 53 bits %.0f us\n", module_64, module_53);
        std::printf("53-bit caller / 64-bit caller: %.3f%s\n", module_53 / module_64,
                    target_text(module_53 / module_64, 1.05).c_str());
    }
    return 0;
}
