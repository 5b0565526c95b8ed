#include "run/run_report.h"

#include <cstdio>
#include <ostream>

#include "core/parameter_values.h"
#include "core/text.h"

namespace qel_host {

void report_host_squares(const drawing_plan& drawing, std::ostream& err) {
    if (drawing.particle_names.empty()) return;
    std::string names;
    for (const std::string& n : drawing.particle_names) names += (names.empty() ? "" : ", ") + in_quotes(n);
    err << "qel-host: no renderer draws " << names << "; the host draws "
        << (drawing.particle_names.size() == 1 ? "its" : "their")
        << " particles as plain squares (connect a renderers.particlesystems.sprites module to draw sprites)\n";
}

void report_module_failure(std::ostream& err, const module_error& e, const std::string& name_in_file,
                           const std::string& when) {
    err << "qel-host: module ";
    if (name_in_file.empty()) err << escaped(e.module_name());
    else err << "\"" << name_in_file << "\" (" << escaped(e.module_name()) << ")";
    err << " failed in " << e.operation() << when << ": " << escaped(e.reason()) << "\n";
}

void print_last_outputs(const graph_file& file, const graph_plan& plan, built_graph& built, std::ostream& out) {
    out << "outputs after the last frame:\n";
    for (size_t i : plan.order) {
        module_instance& m = built.graph->instance(built.instance_of[i]);
        out << "  " << file.modules[i].name << " (" << m.name() << "):";
        const qel_param_list& outputs = m.outputs();
        for (uint32_t k = 0; k < outputs.parameters.count; ++k)
            out << (k ? ", " : " ") << to_string(outputs.parameters.data[k]->name) << " = "
                << to_string(summarize_value(*outputs.parameters.data[k]));
        out << "\n";
    }
}

timing_rows add_timing_rows(run_statistics& stats, const graph_file& file, const graph_plan& plan,
                            const built_graph& built, const drawing_plan& drawing) {
    timing_rows rows;
    rows.compute.resize(built.graph->size());
    for (size_t i : plan.order) rows.compute[built.instance_of[i]] = stats.add_row(file.modules[i].name, "compute");
    for (instance_id id : drawing.renders)
        rows.render.push_back(stats.add_row(file.modules[built.file_index_of[id]].name, "render"));
    rows.modules = stats.add_row("modules together", "compute+render");
    rows.drawing = stats.add_row("host drawing", "whole scene");
    rows.frame = stats.add_row("frame total", "modules+drawing");
    rows.output = stats.add_row("image output", "read-back+PNG");
    return rows;
}

void print_stats(run_statistics& stats, const timing_rows& rows, std::ostream& out) {
    const size_t modules_row = rows.modules;
    out << "\ntimes per frame, over " << stats.samples(rows.frame) << " frames:\n";
    stats.print(out);
    constexpr double budget_ms = 1000.0 / 60.0;
    char line[200];
    std::snprintf(line, sizeof line,
                  "modules together: median %.3f ms, max %.3f ms = %.1f%% of a 60 fps frame (%.1f ms)\n",
                  stats.median_ms(modules_row), stats.max_ms(modules_row),
                  100.0 * stats.median_ms(modules_row) / budget_ms, budget_ms);
    out << line;
}

}  // namespace qel_host
