/*
 * Turns the results of a run into text: error lines for undrawn particles and failed modules, a
 * listing of the last outputs, and a timing table. The table depends on order: add_timing_rows
 * creates the rows and hands back their indices, samples are recorded under those indices, and
 * print_stats then reads them as medians and maxima. Samples stay in seconds and become
 * milliseconds only when read. Rows are only appended, so an index once returned keeps naming the
 * same row.
 */
#include "run/run_report.h"

#include <algorithm>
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

// With a known instance the line begins like: module "disc" (mesh;particles;mesh_disc) failed in
// ...; with an empty name_in_file only the module's own name appears. `when` must bring its own
// leading space.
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
        // plan.order holds positions in file.modules, while the graph numbers its instances
        // itself, so instance_of has to translate.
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
    // compute is indexed by instance id, not by run order, so it gets its full size before rows
    // are filled in.
    rows.compute.resize(built.graph->size());
    for (size_t i : plan.order) rows.compute[built.instance_of[i]] = stats.add_row(file.modules[i].name, "compute");
    // render follows drawing.renders entry for entry; file_index_of leads from an instance id back
    // to the name in the file.
    for (instance_id id : drawing.renders)
        rows.render.push_back(stats.add_row(file.modules[built.file_index_of[id]].name, "render"));
    rows.modules = stats.add_row("modules together", "compute+render");
    rows.drawing = stats.add_row("host drawing", "whole scene");
    rows.frame = stats.add_row("frame total", "modules+drawing");
    rows.output = stats.add_row("image output", "read-back+hand-over");
    return rows;
}

void print_stats(run_statistics& stats, const timing_rows& rows, std::ostream& out) {
    out << "\ntimes per frame, over " << stats.samples(rows.frame) << " frames:\n";
    stats.print(out);
    // The budget is 16.67 ms, so a median of 4 ms is reported as 24.0%.
    constexpr double budget_ms = 1000.0 / 60.0;
    char line[200];
    std::snprintf(line, sizeof line,
                  "modules together: median %.3f ms, max %.3f ms = %.1f%% of a 60 fps frame (%.1f ms)\n",
                  stats.median_ms(rows.modules), stats.max_ms(rows.modules),
                  100.0 * stats.median_ms(rows.modules) / budget_ms, budget_ms);
    out << line;
}

size_t run_statistics::add_row(std::string label, std::string what) {
    rows_.push_back({std::move(label), std::move(what), {}});
    return rows_.size() - 1;
}

double run_statistics::median_ms(size_t r) const {
    // nth_element reorders what it works on, so it gets a copy and the recorded samples keep their
    // order.
    std::vector<double> s = rows_[r].samples;
    if (s.empty()) return 0.0;
    const size_t mid = s.size() / 2;
    std::nth_element(s.begin(), s.begin() + long(mid), s.end());
    double m = s[mid];
    // For an even count the lower middle value is the largest one before mid: 1, 2, 3 and 10 ms
    // give (3 + 2) / 2 = 2.5 ms.
    if (s.size() % 2 == 0) m = (m + *std::max_element(s.begin(), s.begin() + long(mid))) / 2.0;
    return m * 1e3;
}

double run_statistics::max_ms(size_t r) const {
    const auto& s = rows_[r].samples;
    return s.empty() ? 0.0 : *std::max_element(s.begin(), s.end()) * 1e3;
}

void run_statistics::print(std::ostream& out) const {
    size_t label_width = 5, what_width = 4;
    for (const row& r : rows_) {
        label_width = std::max(label_width, r.label.size());
        what_width = std::max(what_width, r.what.size());
    }
    char line[512];
    std::snprintf(line, sizeof line, "%-*s  %-*s  %10s  %10s\n", int(label_width), "part", int(what_width), "step",
                  "median ms", "max ms");
    out << line;
    for (size_t i = 0; i < rows_.size(); ++i) {
        std::snprintf(line, sizeof line, "%-*s  %-*s  %10.3f  %10.3f\n", int(label_width), rows_[i].label.c_str(),
                      int(what_width), rows_[i].what.c_str(), median_ms(i), max_ms(i));
        out << line;
    }
}

}  // namespace qel_host
