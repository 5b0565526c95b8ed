// Resolving a graph file against the libraries, for chains of 20 000 and
// 200 000 modules: an emitter feeding one wind modifier after another,
// once ending openly (resolved and ordered) and once with the last modifier
// feeding the first (refused as a cycle, named in full). Resolving must be
// linear in modules plus connections: the ratios at the end, 10x the modules
// over 1x, should stay near 10.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <map>
#include <string>

#include "run/graph_file.h"
#include "run/graph_plan.h"

namespace {

// emitter -> w1 -> w2 -> ... -> w<n-1>; with `cycle`, w<n-1> feeds w1 instead of the emitter.
std::string chain_text(int modules, bool cycle) {
    std::string text = R"({"modules": [{"name": "emitter", "library": "particlesystems.generators.fountain", "module": 0})";
    for (int i = 1; i < modules; ++i)
        text += R"(, {"name": "w)" + std::to_string(i) + R"(", "library": "particlesystems.generators.fountain", "module": 1})";
    text += R"(], "connections": [)";
    const std::string first_source = cycle ? "w" + std::to_string(modules - 1) : "emitter";
    for (int i = 1; i < modules; ++i) {
        const std::string from = i == 1 ? first_source : "w" + std::to_string(i - 1);
        text += std::string(i > 1 ? ", " : "") + R"({"from": ")" + from + R"(.particlesystem", "to": "w)" +
                std::to_string(i) + R"(.in_particlesystem"})";
    }
    return text + "]}";
}

// Parsed once per size and shape; the benchmark times resolving only.
const qel_host::graph_file& chain(int modules, bool cycle) {
    static std::map<std::pair<int, bool>, qel_host::graph_file> files;
    auto found = files.find({modules, cycle});
    if (found != files.end()) return found->second;
    qel_host::problem_list problems;
    qel_host::graph_file file = qel_host::parse_graph_file(chain_text(modules, cycle), problems);
    if (!problems.empty()) std::printf("chain of %d: %s\n", modules, problems.lines().front().c_str());
    return files.emplace(std::make_pair(modules, cycle), std::move(file)).first->second;
}

void resolve(benchmark::State& state, bool cycle) {
    const qel_host::graph_file& file = chain(int(state.range(0)), cycle);
    for (auto _ : state) {
        qel_host::problem_list problems;
        const qel_host::graph_plan plan = qel_host::resolve_graph(file, QEL_PLUGIN_DIR, problems);
        if (problems.empty() == cycle) state.SkipWithError("the chain resolved the wrong way");
        benchmark::DoNotOptimize(plan.order.data());
    }
}

void resolve_chain(benchmark::State& state) { resolve(state, false); }
void refuse_cycle(benchmark::State& state) { resolve(state, true); }

BENCHMARK(resolve_chain)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(refuse_cycle)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Repetitions(3);

void print_ratio(const ratio_reporter& r, const char* label, const std::string& name) {
    const double small = r[name + "20000"], large = r[name + "200000"];
    if (small > 0 && large > 0) std::printf("  %-40s %6.1f%s\n", label, large / small, target_text(large / small, 10.0).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    ratio_reporter reporter;
    run_benchmarks(argc, argv, reporter);
    std::printf("\nratios, 200 000 modules over 20 000:\n");
    print_ratio(reporter, "resolving an open chain", "resolve_chain");
    print_ratio(reporter, "refusing a chain closed into a cycle", "refuse_cycle");
    return 0;
}
