/*
 * Finds modules by name, either by a linear search or through a hash table with linear probing.
 * The table keeps indices only and reads the names from the graph file, so it no longer fits once
 * that file's modules change.
 */
#include "run/module_names.h"

#include <functional>

#include "run/graph_file.h"

namespace qel_host {

module_name_table::module_name_table(const graph_file& file) : file_(file) {
    // A power of two, so that & mask_ wraps an index: 20 modules give 64 slots. The empty slots
    // end find()'s loop for unknown names.
    size_t size = 16;
    while (size < 2 * file.modules.size()) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
    const std::hash<std::string_view> hash;
    for (size_t i = 0; i < file.modules.size(); ++i) {
        const std::string_view name = file.modules[i].name;
        size_t at = hash(name) & mask_;
        while (slots_[at] != 0 && file.modules[slots_[at] - 1].name != name) at = (at + 1) & mask_;
        if (slots_[at] == 0) slots_[at] = uint32_t(i + 1);  // a name given twice keeps its first module
    }
}

std::optional<size_t> module_name_table::find(std::string_view name) const {
    for (size_t at = std::hash<std::string_view>()(name) & mask_; slots_[at] != 0; at = (at + 1) & mask_)
        if (file_.modules[slots_[at] - 1].name == name) return slots_[at] - 1;
    return std::nullopt;
}

size_t index_of_module(const graph_file& file, const std::string& name) {
    size_t index = 0;
    while (index < file.modules.size() && file.modules[index].name != name) ++index;
    return index;
}

}  // namespace qel_host
