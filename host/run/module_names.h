// Finding the modules of a graph file by their names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel_host {

struct graph_file;

// The index in file.modules of the module named `name`, or
// file.modules.size() when no module has that name (a search: for a few
// names; module_name_table for many).
size_t index_of_module(const graph_file& file, const std::string& name);

// Every module name with its index in file.modules (the first, for a name
// given twice), for looking many names up. One flat open-addressing table of
// indices, at least twice as many slots as modules: a lookup probes a slot or
// two and compares with the name in `file`, which must outlive the table.
class module_name_table {
public:
    explicit module_name_table(const graph_file& file);
    // The index of the module named `name`, if any.
    std::optional<size_t> find(std::string_view name) const;

private:
    const graph_file& file_;
    std::vector<uint32_t> slots_;  // index + 1 of a module; 0: empty
    size_t mask_ = 0;
};

}  // namespace qel_host
