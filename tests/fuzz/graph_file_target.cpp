// Fuzz target: a graph file, from its text to a short run without drawing.
//
// The text is parsed and checked, resolved against the built libraries and
// checked for counts as `qel-host run` does; a refused file must give
// problem lines that are each one printable line of bounded length. A file
// that passes is built and computed for up to three frames (no module of
// these libraries touches GL outside render_output, which is not called) and
// released. Anything else (an exception other than a module's, a crash, a
// sanitizer report, an order with a consumer before its producer) is a
// finding.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/module_instance.h"
#include "run/graph_file.h"
#include "run/graph_plan.h"
#include "run/module_names.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

// Every plug-in opened once and never unloaded: the fuzzer's coverage
// counters of a library must stay mapped when the host closes it.
bool plugins_kept_loaded() {
    for (const auto& entry : std::filesystem::directory_iterator(QEL_PLUGIN_DIR))
        if (entry.path().extension() == ".so") dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    return true;
}

// Each line printable ASCII, bounded, and no more of them than the caps allow.
void require_sound_report(const qel_host::problem_list& problems) {
    const std::vector<std::string> lines = problems.lines();
    require(!lines.empty() && lines.size() <= qel_host::problem_list::max_kept + 1);
    for (const std::string& line : lines) {
        require(line.size() < 4096);
        for (char c : line) require(c >= 0x20 && c < 0x7f);
    }
}

// Producers before consumers, every module once.
void require_sound_order(const qel_host::graph_file& file, const qel_host::graph_plan& plan) {
    require(plan.order.size() == file.modules.size() && plan.modules.size() == file.modules.size());
    std::vector<size_t> position(file.modules.size(), SIZE_MAX);
    for (size_t k = 0; k < plan.order.size(); ++k) {
        require(position[plan.order[k]] == SIZE_MAX);
        position[plan.order[k]] = k;
    }
    const qel_host::module_name_table names(file);
    for (const qel_host::file_connection& c : file.connections) {
        const std::optional<size_t> from = names.find(c.from.instance), to = names.find(c.to.instance);
        require(from && to && position[*from] < position[*to]);
    }
}

void run_briefly(const qel_host::graph_file& file, const qel_host::graph_plan& plan) {
    try {
        qel_host::built_graph built = qel_host::build_graph(file, plan, QEL_PLUGIN_DIR);
        for (int frame = 0; frame < std::min(file.run.frames, 3); ++frame) built.graph->run_frame(file.run.frame_delta);
        built.graph->release_all();
    } catch (const qel_host::module_error&) {
        // A module may throw (out of memory for a huge count); the host reports it.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool loaded = plugins_kept_loaded();
    (void)loaded;
    const std::string text(reinterpret_cast<const char*>(data), size);
    qel_host::problem_list problems;
    const qel_host::graph_file file = qel_host::parse_graph_file(text, problems);
    if (problems.empty()) problems.add_all(qel_host::check_run_settings(file.run));
    if (!problems.empty()) {
        require_sound_report(problems);
        return 0;
    }
    const qel_host::graph_plan plan = qel_host::resolve_graph(file, QEL_PLUGIN_DIR, problems);
    if (problems.empty()) qel_host::check_counts(file, plan, qel_host::default_max_count, problems);
    if (!problems.empty()) {
        require_sound_report(problems);
        return 0;
    }
    require_sound_order(file, plan);
    run_briefly(file, plan);
    return 0;
}
