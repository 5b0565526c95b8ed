#include "run/graph_plan.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "core/parameter_values.h"
#include "core/plugin_library.h"
#include "core/text.h"

namespace qel_host {
namespace {

std::string names_of(const module_entry& entry, direction dir) {
    std::string list;
    for (const parameter_entry& p : entry.parameters)
        if (p.dir == dir) list += (list.empty() ? "" : ", ") + p.name;
    return list.empty() ? "none" : list;
}

std::string module_list(const library_entry& library) {
    std::string list;
    for (const module_entry& m : library.modules)
        list += (list.empty() ? "" : ", ") + std::to_string(m.index) + " " + in_quotes(m.texts.module_path);
    return list.empty() ? "none" : list;
}

// The module of the library that the file entry means, or null (with a problem).
const module_entry* find_module(const library_entry& library, const file_module& in_file,
                                std::vector<std::string>& problems) {
    for (const module_entry& m : library.modules) {
        const bool match = in_file.identifier.empty() ? m.index == in_file.index : m.texts.module_path == in_file.identifier;
        if (!match) continue;
        if (!m.error.empty()) {
            problems.push_back(in_file.where + ": module " + in_quotes(m.texts.module_path.empty() ? std::to_string(m.index)
                                                                                               : m.texts.module_path) +
                               " of library " + in_quotes(library.name) + " cannot be used: " + m.error);
            return nullptr;
        }
        return &m;
    }
    const std::string wanted = in_file.identifier.empty() ? "index " + std::to_string(in_file.index) : in_quotes(in_file.identifier);
    problems.push_back(in_file.where + ": unknown module " + wanted + " in library " + in_quotes(library.name) +
                       " (it holds " + module_list(library) + ")");
    return nullptr;
}

// Why a texture value does not fit the input, or why the input wants one; "" when all is well.
std::string texture_value_problem(const input_value& v, const parameter_entry& p) {
    const bool texture_input = p.type_code == qel_type_texture;
    if (v.texture && !texture_input) return "a " + p.type + " input takes numbers or a connection, not a texture";
    if (!v.texture && texture_input)
        return "a texture input takes {\"sprite\": \"soft_dot\"}, {\"image\": \"file.png\"} or a connection, "
               "not numbers";
    return "";
}

void check_inputs(const file_module& in_file, const module_entry& entry, std::vector<std::string>& problems) {
    for (const input_value& v : in_file.inputs) {
        const std::string where = in_file.where + ": inputs." + v.name;
        const parameter_entry* p = find_parameter_entry(entry, direction::input, v.name);
        if (!p) {
            if (find_parameter_entry(entry, direction::output, v.name))
                problems.push_back(where + ": " + in_quotes(v.name) + " is an output of " + in_quotes(entry.texts.module_path) +
                                   "; only inputs take values");
            else
                problems.push_back(where + ": " + in_quotes(entry.texts.module_path) + " has no input named " +
                                   in_quotes(v.name) + " (its inputs: " + names_of(entry, direction::input) + ")");
            continue;
        }
        const std::string texture_problem = texture_value_problem(v, *p);
        if (!texture_problem.empty()) {
            problems.push_back(where + ": " + texture_problem);
            continue;
        }
        if (v.texture) continue;
        if (!is_number_type(p->type_code)) {
            problems.push_back(where + ": a " + p->type + " input takes its value from a connection, not from numbers");
            continue;
        }
        const size_t arity = size_t(arity_of(p->type_code));
        if (v.components.size() != arity)
            problems.push_back(where + ": a " + p->type + " input takes " + std::to_string(arity) + " number" +
                               (arity == 1 ? "" : "s") + ", got " + std::to_string(v.components.size()));
    }
}

// Producers before consumers, file order among equals. Modules left over sit
// on a cycle; one cycle is named in the problem.
std::vector<size_t> connection_order(size_t count, const std::vector<std::pair<size_t, size_t>>& edges,
                                     const graph_file& file, std::vector<std::string>& problems) {
    std::vector<std::vector<size_t>> consumers(count);
    std::vector<size_t> waiting(count, 0);
    for (const auto& [from, to] : edges) {
        consumers[from].push_back(to);
        ++waiting[to];
    }
    std::vector<size_t> order;
    std::vector<bool> placed(count, false);
    while (order.size() < count) {
        size_t next = count;
        for (size_t i = 0; i < count && next == count; ++i)
            if (!placed[i] && waiting[i] == 0) next = i;
        if (next == count) break;
        placed[next] = true;
        order.push_back(next);
        for (size_t c : consumers[next]) --waiting[c];
    }
    if (order.size() == count) return order;

    // Walk backwards from a module still waiting, along edges from modules
    // still waiting, until a module repeats: that stretch is a cycle.
    size_t at = 0;
    while (placed[at]) ++at;
    std::vector<size_t> path;
    std::vector<int> seen_at(count, -1);
    while (seen_at[at] < 0) {
        seen_at[at] = int(path.size());
        path.push_back(at);
        for (const auto& [from, to] : edges)
            if (to == at && !placed[from]) {
                at = from;
                break;
            }
    }
    std::vector<size_t> cycle(path.begin() + seen_at[at], path.end());
    std::reverse(cycle.begin(), cycle.end());  // producer to consumer
    std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());  // from the earliest in the file
    std::string text;
    for (size_t i : cycle) text += file.modules[i].name + " -> ";
    text += file.modules[cycle.front()].name;
    problems.push_back("connections: they form a cycle, " + text + " (a module cannot wait for its own output)");
    return {};
}

}  // namespace

const parameter_entry* find_parameter_entry(const module_entry& entry, direction dir, const std::string& name) {
    for (const parameter_entry& p : entry.parameters)
        if (p.dir == dir && p.name == name) return &p;
    return nullptr;
}

namespace {

// The parameter that one end of a connection names, in the direction that
// end needs (`wanted`: output at "from", input at "to"), or null with the
// problem reported at `where`.
const parameter_entry* connection_end(const module_entry& entry, const parameter_ref& ref, direction wanted,
                                      const std::string& where, std::vector<std::string>& problems) {
    if (const parameter_entry* p = find_parameter_entry(entry, wanted, ref.parameter)) return p;
    const bool wants_output = wanted == direction::output;
    const direction other = wants_output ? direction::input : direction::output;
    if (find_parameter_entry(entry, other, ref.parameter))
        problems.push_back(where + ": " + in_quotes(ref.text()) + (wants_output ? " is an input" : " is an output") +
                           "; a connection runs from an output to an input");
    else
        problems.push_back(where + ": " + in_quotes(ref.instance) + (wants_output ? " has no output named " : " has no input named ") +
                           in_quotes(ref.parameter) + (wants_output ? " (its outputs: " : " (its inputs: ") +
                           names_of(entry, wanted) + ")");
    return nullptr;
}

}  // namespace

namespace {

// Every library the file names, each loaded and listed once.
class library_shelf {
public:
    explicit library_shelf(const plugin_path& plugins) : plugins_(plugins) {}

    // The library `m` names, or null with the problem reported (once per library).
    const library_entry* library_for(const file_module& m, std::vector<std::string>& problems) {
        if (!is_plain_library_name(m.library)) {
            problems.push_back(m.where + ": library name " + in_quotes(m.library) +
                               " is not a plain name (no '/', no '..'; e.g. \"mesh.generators.shapes\")");
            return nullptr;
        }
        auto it = libraries_.find(m.library);
        if (it == libraries_.end()) it = libraries_.emplace(m.library, catalog_library(plugins_, m.library)).first;
        const library_entry& library = it->second;
        if (library.error.empty()) return &library;
        if (reported_.insert(m.library).second)
            problems.push_back(m.where + ": unknown library " + in_quotes(m.library) + ": " + library.error);
        return nullptr;
    }

private:
    const plugin_path& plugins_;
    std::map<std::string, library_entry> libraries_;
    std::set<std::string> reported_;
};

// Per file module, what its library lists for it (null where a problem was reported).
std::vector<const module_entry*> resolve_modules(const graph_file& file, library_shelf& shelf,
                                                 std::vector<std::string>& problems) {
    std::vector<const module_entry*> resolved(file.modules.size(), nullptr);
    for (size_t i = 0; i < file.modules.size(); ++i) {
        const file_module& in_file = file.modules[i];
        const library_entry* library = shelf.library_for(in_file, problems);
        if (!library) continue;
        resolved[i] = find_module(*library, in_file, problems);
        if (resolved[i]) check_inputs(in_file, *resolved[i], problems);
    }
    return resolved;
}

// The file module one end of a connection names, or none with the problem reported.
std::optional<size_t> connection_module(const graph_file& file, const parameter_ref& ref, const std::string& where,
                                        std::vector<std::string>& problems) {
    const size_t index = index_of_module(file, ref.instance);
    if (index < file.modules.size()) return index;
    problems.push_back(where + ": no module named " + in_quotes(ref.instance));
    return std::nullopt;
}

using edge = std::pair<size_t, size_t>;  // producer, consumer (file indices)

// Checks one connection; its edge when it is sound. `fed_by` holds the
// inputs fed so far ("instance.input" -> where that connection stands).
std::optional<edge> check_connection(const file_connection& c, const graph_file& file,
                                     const std::vector<const module_entry*>& resolved,
                                     std::map<std::string, std::string>& fed_by, std::vector<std::string>& problems) {
    const std::optional<size_t> from = connection_module(file, c.from, c.where + ".from", problems);
    const std::optional<size_t> to = connection_module(file, c.to, c.where + ".to", problems);
    if (!from || !to) return std::nullopt;
    const module_entry* producer = resolved[*from];
    const module_entry* consumer = resolved[*to];
    if (!producer || !consumer) return std::nullopt;  // already reported at the module

    const parameter_entry* out = connection_end(*producer, c.from, direction::output, c.where + ".from", problems);
    const parameter_entry* in = connection_end(*consumer, c.to, direction::input, c.where + ".to", problems);
    if (!out || !in) return std::nullopt;
    if (out->type_code != in->type_code) {
        problems.push_back(c.where + ": connects a " + out->type + " output (" + c.from.text() + ") to a " + in->type +
                           " input (" + c.to.text() + "); both ends must have one type");
        return std::nullopt;
    }
    auto [earlier, fresh] = fed_by.emplace(c.to.text(), c.where);
    if (!fresh) {
        problems.push_back(c.where + ".to: " + in_quotes(c.to.text()) + " already takes its value from " +
                           earlier->second + "; an input has one source");
        return std::nullopt;
    }
    for (const input_value& v : file.modules[*to].inputs)
        if (v.name == c.to.parameter)
            problems.push_back(c.where + ".to: " + in_quotes(c.to.text()) +
                               " is given a value in the file and a connection; keep one of them");
    return edge{*from, *to};
}

std::vector<edge> resolve_connections(const graph_file& file, const std::vector<const module_entry*>& resolved,
                                      std::vector<std::string>& problems) {
    std::vector<edge> edges;
    std::map<std::string, std::string> fed_by;
    for (const file_connection& c : file.connections)
        if (const std::optional<edge> e = check_connection(c, file, resolved, fed_by, problems)) edges.push_back(*e);
    return edges;
}

}  // namespace

graph_plan resolve_graph(const graph_file& file, const plugin_path& plugins,
                         std::vector<std::string>& problems) {
    graph_plan plan;
    const size_t problems_before = problems.size();
    library_shelf shelf(plugins);
    const std::vector<const module_entry*> resolved = resolve_modules(file, shelf, problems);
    const std::vector<edge> edges = resolve_connections(file, resolved, problems);
    if (problems.size() != problems_before) return plan;
    plan.order = connection_order(file.modules.size(), edges, file, problems);
    if (problems.size() != problems_before) return plan;
    for (const module_entry* m : resolved) plan.modules.push_back(*m);
    return plan;
}

built_graph build_graph(const graph_file& file, const graph_plan& plan, const plugin_path& plugins) {
    built_graph built;
    built.graph = std::make_unique<graph>(plugins);
    built.instance_of.assign(file.modules.size(), 0);
    built.file_index_of.assign(file.modules.size(), 0);
    for (size_t i : plan.order) {
        built.instance_of[i] = built.graph->add_module(file.modules[i].library, plan.modules[i].index);
        built.file_index_of[built.instance_of[i]] = i;
    }
    auto instance_named = [&](const std::string& name) { return built.instance_of[index_of_module(file, name)]; };
    for (const file_connection& c : file.connections)
        built.graph->connect(instance_named(c.from.instance), c.from.parameter, instance_named(c.to.instance),
                             c.to.parameter);
    for (size_t i = 0; i < file.modules.size(); ++i)
        for (const input_value& v : file.modules[i].inputs)
            if (!v.texture) built.graph->set_input(built.instance_of[i], v.name, v.components);  // textures: see graph_textures.h
    return built;
}

}  // namespace qel_host
