/*
 * Finds input values in a graph file that deserve a warning but do not stop the run. Both
 * functions walk the file's modules beside the plan's, where the same index means the same module,
 * and return finished lines for the caller to print.
 */
#include "run/input_ranges.h"

#include <map>

#include "core/library_reference.h"
#include "core/parameter_hints.h"
#include "core/plugin_path.h"

namespace qel_host {

std::vector<std::string> range_warnings(const graph_file& file, const graph_plan& plan) {
    std::vector<std::string> warnings;
    for (size_t i = 0; i < file.modules.size() && i < plan.modules.size(); ++i) {
        const file_module& m = file.modules[i];
        for (const input_value& v : m.inputs) {
            const parameter_entry* p = find_parameter_entry(*plan.modules[i], direction::input, v.name);
            // An input without an entry in the module's parameters has no hint to compare with.
            if (!p) continue;
            const hint_range range = range_of(p->option);
            std::string why;  // of the first component out of range: once per input
            // Stops at the first component that gives a reason: with a minimum of 0, the value
            // (-1, -2) gives one line, about -1.
            for (size_t k = 0; k < v.components.size() && why.empty(); ++k) why = out_of_range(v.components[k], range);
            if (!why.empty()) warnings.push_back(m.where + ": " + input_where(v.name) + ": " + why + "; used as it is");
        }
    }
    return warnings;
}

std::vector<std::string> never_read_warnings(const graph_file& file, const graph_plan& plan) {
    std::vector<std::string> warnings;
    std::map<std::string, library_reference> references;  // by library name, each file read once
    for (size_t i = 0; i < file.modules.size() && i < plan.modules.size(); ++i) {
        const file_module& m = file.modules[i];
        // Modules that set no inputs are passed over first, so a library used only by such modules
        // never has its reference file read.
        if (m.inputs.empty() || !plan.libraries || !plan.libraries->count(m.library)) continue;
        // Only the first module of a library inserts an entry and reads the file; a second module
        // of that library finds the entry and reuses its sentences.
        auto [at, is_new] = references.try_emplace(m.library);
        if (is_new) at->second = read_library_reference(reference_file_of(plan.libraries->at(m.library).path)).sentences;
        const std::string& module_path = plan.modules[i]->texts.module_path;
        for (const input_value& v : m.inputs)
            if (at->second.never_read(module_path, v.name))
                warnings.push_back(m.where + ": " + input_where(v.name) + ": set, but the module never reads it (\"" +
                                   at->second.parameter_purpose(module_path, v.name) + "\")");
    }
    return warnings;
}

}  // namespace qel_host
