#include "run/input_ranges.h"

#include "core/parameter_hints.h"

namespace qel_host {

std::vector<std::string> range_warnings(const graph_file& file, const graph_plan& plan) {
    std::vector<std::string> warnings;
    for (size_t i = 0; i < file.modules.size() && i < plan.modules.size(); ++i) {
        const file_module& m = file.modules[i];
        for (const input_value& v : m.inputs) {
            const parameter_entry* p = find_parameter_entry(*plan.modules[i], direction::input, v.name);
            if (!p) continue;
            const hint_range range = range_of(p->option);
            for (float component : v.components) {
                const std::string why = out_of_range(component, range);
                if (why.empty()) continue;
                warnings.push_back(m.where + ": " + input_where(v.name) + ": " + why + "; used as it is");
                break;  // once per input
            }
        }
    }
    return warnings;
}

}  // namespace qel_host
