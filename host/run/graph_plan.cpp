/*
 * Takes a parsed graph file through the checks that need the libraries, then builds the runnable
 * graph from what they yield. resolve_graph matches every file module to a library entry, checks
 * its inputs, turns the sound connections into edges and sorts the modules along them. The
 * resulting plan refers to modules by their position in the file, as do the edges, the slots of
 * the connection checker and the two index maps of build_graph. check_counts and build_graph use
 * the plan's pointers and names without testing them again, so build_graph must only get a plan
 * from a resolve that added no problem.
 */
#include "run/graph_plan.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <queue>

#include "core/parameter_values.h"
#include "core/plugin_library.h"
#include "core/text.h"
#include "run/module_names.h"

namespace qel_host {
namespace {

// Filtering by direction keeps a message about a missing input from offering outputs, and the
// reverse.
std::string names_of(const module_entry& entry, direction dir) {
    item_list list;
    for (const parameter_entry& p : entry.parameters)
        if (p.dir == dir) list.add(shown_text(p.name, 0));
    return list.text();
}

// The module of the library that the file entry means, or null (with a problem).
const module_entry* find_module(const library_entry& library, const file_module& in_file, problem_list& problems) {
    // An empty identifier means the file gave an index. It is compared with the entry's own index
    // field, not with its position in the vector, so "module": 3 finds the entry whose index is 3.
    const auto m = std::find_if(library.modules.begin(), library.modules.end(), [&](const module_entry& e) {
        return in_file.identifier.empty() ? e.index == in_file.index : e.texts.module_path == in_file.identifier;
    });
    // The pointer goes into library.modules, so it is valid only while that library entry stays
    // alive and its vector unchanged.
    if (m != library.modules.end() && m->error.empty()) return &*m;
    if (m != library.modules.end()) {
        // An entry with an error may have no module path, in which case its index is what the
        // message can name it by.
        const std::string shown = m->texts.module_path.empty() ? std::to_string(m->index) : m->texts.module_path;
        problems.add(in_file.where, "module " + in_quotes(shown) + " of library " + in_quotes(library.name) +
                                        " cannot be used: " + escaped(m->error));
        return nullptr;
    }
    // The list gives index and path together because the file may use either to name a module.
    item_list held;
    for (const module_entry& m : library.modules)
        held.add(std::to_string(m.index) + " " + in_quotes(m.texts.module_path));
    const std::string wanted = in_file.identifier.empty() ? "index " + std::to_string(in_file.index) : in_quotes(in_file.identifier);
    problems.add(in_file.where, "unknown module " + wanted + " in library " + in_quotes(library.name) + " (it holds " +
                                    held.text() + ")");
    return nullptr;
}

// Goes through all the values without stopping at the first bad one, so a single run reports the
// problems of every input. The module must already be resolved.
void check_inputs(const file_module& in_file, const module_entry& entry, problem_list& problems) {
    const std::string& part = in_file.where;
    for (const input_value& v : in_file.inputs) {
        const std::string where = input_where(v.name) + ": ";
        const parameter_entry* p = find_parameter_entry(entry, direction::input, v.name);
        if (!p) {
            // A second lookup in the other direction tells a name used the wrong way round from
            // one the module does not have. Either way there is no input type to check the value
            // against, so the value is left there.
            if (find_parameter_entry(entry, direction::output, v.name))
                problems.add(part, where + in_quotes(v.name) + " is an output of " +
                                       in_quotes(entry.texts.module_path) + "; only inputs take values");
            else
                problems.add(part, where + in_quotes(entry.texts.module_path) + " has no input named " +
                                       in_quotes(v.name) + " (its inputs: " + names_of(entry, direction::input) + ")");
            continue;
        }
        // The branches below exclude one another, so a value gets at most one problem. The two
        // texture mismatches come first, which leaves number values on non-texture inputs for the
        // last two. The arity is compared last because it means something only for number types:
        // [0.4, 0] given to an input of arity 3 is told that it takes 3 numbers and got 2.
        const bool texture_input = p->type_code == qel_type_texture;
        const size_t arity = size_t(arity_of(p->type_code));
        if (v.texture && !texture_input)
            problems.add(part, where + "a " + p->type + " input takes numbers or a connection, not a texture");
        else if (!v.texture && texture_input)
            problems.add(part, where + "a texture input takes {\"sprite\": \"soft_dot\"}, {\"image\": \"file.png\"} "
                                       "or a connection, not numbers");
        else if (!v.texture && !is_number_type(p->type_code))
            problems.add(part, where + "a " + p->type + " input takes its value from a connection, not from numbers");
        else if (!v.texture && v.components.size() != arity)
            problems.add(part, where + "a " + p->type + " input takes " + std::to_string(arity) + " number" +
                                   (arity == 1 ? "" : "s") + ", got " + std::to_string(v.components.size()));
    }
}

// The parameter that one end of a connection names, in the direction that
// end needs (`wanted`: output at "from", input at "to"), or null with the
// problem reported at that end (`end`, ".from" or ".to") of the connection `part`.
const parameter_entry* connection_end(const module_entry& entry, const parameter_ref& ref, direction wanted,
                                      const std::string& part, const char* end, problem_list& problems) {
    // The wanted direction is tried first, so a module may have an input and an output of the same
    // name and each end still finds its own.
    if (const parameter_entry* p = find_parameter_entry(entry, wanted, ref.parameter)) return p;
    // The text names the end, such as connections[0].from, while the problem is counted under
    // connections[0]. That is why add_to is called with a finished line: both ends share one
    // per-part limit.
    const std::string where = part + end + ": ";
    const bool wants_output = wanted == direction::output;
    const std::string kind = wants_output ? "output" : "input";
    if (find_parameter_entry(entry, wants_output ? direction::input : direction::output, ref.parameter))
        problems.add_to(part, where + in_quotes(ref.text()) + (wants_output ? " is an input" : " is an output") +
                                  "; a connection runs from an output to an input");
    else
        problems.add_to(part, where + in_quotes(ref.instance) + " has no " + kind + " named " +
                                  in_quotes(ref.parameter) + " (its " + kind + "s: " + names_of(entry, wanted) + ")");
    return nullptr;
}

// Per file module, what its library lists for it (null where a problem was
// reported), each library the file names loaded and listed once into
// `libraries` and an unknown one reported once.
std::vector<const module_entry*> resolve_modules(const graph_file& file, const plugin_path& plugins,
                                                 std::map<std::string, library_entry>& libraries,
                                                 problem_list& problems) {
    // One entry per file module, at the same position, null until resolved. Later steps index it
    // by file position, so a failed module must keep its place.
    std::vector<const module_entry*> resolved(file.modules.size(), nullptr);
    for (size_t i = 0; i < file.modules.size(); ++i) {
        const file_module& m = file.modules[i];
        // This test has to stay ahead of catalog_library, so that a name with a path in it is
        // refused before any loading is tried.
        if (!is_plain_library_name(m.library)) {
            problems.add(m.where, "library name " + in_quotes(m.library) +
                                      " is not a plain name (no '/', no '..'; e.g. \"mesh.generators.shapes\")");
            continue;
        }
        // The insert succeeds only for the first module naming a library. If emitter and wind both
        // name particlesystems.generators.fountain, wind finds the entry already there and nothing
        // is loaded again. Map nodes do not move when others are added, so the module pointers
        // taken from earlier libraries hold while the loop goes on.
        const auto [it, is_new] = libraries.try_emplace(m.library);
        if (is_new) it->second = catalog_library(plugins, m.library);
        const library_entry& library = it->second;
        // Each module of a failed library stays null, but only the first one reports it.
        // Connections to the others are then dropped without a message of their own.
        if (!library.error.empty()) {
            if (is_new)  // once per library
                problems.add(m.where, "unknown library " + in_quotes(m.library) + ": " + escaped(library.error));
            continue;
        }
        resolved[i] = find_module(library, m, problems);
        if (resolved[i]) check_inputs(m, *resolved[i], problems);
    }
    return resolved;
}

// What checking the connections one by one needs, each looked up in constant
// time: module names in a hash table, and per parameter of every resolved
// module (in one flat array) whether the file gives it a value and which
// connection feeds it.
class connection_checker {
public:
    // Lays out the slots with a running sum: modules with 3 parameters, unresolved, and with 2
    // give first_slot_ 0, 3, 3, 5 and five slots. An unresolved module takes no room but keeps its
    // index. The extra last element is the total, used to size slots_.
    connection_checker(const graph_file& file, const std::vector<const module_entry*>& resolved, problem_list& problems)
        : resolved_(resolved), names_(file), problems_(problems), first_slot_(resolved.size() + 1, 0) {
        for (size_t i = 0; i < resolved.size(); ++i)
            first_slot_[i + 1] = first_slot_[i] + (resolved[i] ? resolved[i]->parameters.size() : 0);
        slots_.resize(first_slot_.back());
        for (size_t i = 0; i < resolved.size(); ++i)
            for (const input_value& v : file.modules[i].inputs)
                if (const parameter_entry* p = resolved[i] ? find_parameter_entry(*resolved[i], direction::input, v.name) : nullptr)
                    slot(i, p).given = true;
    }

    // The edge of `c` when it is sound; otherwise its problems are reported.
    std::optional<dependency> check(const file_connection& c) {
        // Both ends are looked up before either result is tested, so a connection with two unknown
        // names reports both. The parameters below are handled the same way.
        const std::optional<size_t> from = module_of(c.from, c.where, ".from");
        const std::optional<size_t> to = module_of(c.to, c.where, ".to");
        if (!from || !to || !resolved_[*from] || !resolved_[*to]) return std::nullopt;  // a module: reported at it

        const parameter_entry* out =
            connection_end(*resolved_[*from], c.from, direction::output, c.where, ".from", problems_);
        const parameter_entry* in = connection_end(*resolved_[*to], c.to, direction::input, c.where, ".to", problems_);
        if (!out || !in) return std::nullopt;
        // Types are compared before the input's slot is touched. A connection refused here does
        // not count as the input's source, so a later, matching one to the same input is not
        // called a duplicate.
        if (out->type_code != in->type_code) {
            problems_.add(c.where, "connects a " + out->type + " output (" + c.from.text() + ") to a " + in->type +
                                       " input (" + c.to.text() + "); both ends must have one type");
            return std::nullopt;
        }
        // The first connection to get this far claims the input, and later ones are reported
        // against it by its place in the file. The slot keeps the address of the connection, so
        // the file's connections must not move while the checker is in use.
        input_slot& fed = slot(*to, in);
        if (fed.fed_by) {
            problems_.add_to(c.where, c.where + ".to: " + in_quotes(c.to.text()) + " already takes its value from " +
                                          fed.fed_by->where + "; an input has one source");
            return std::nullopt;
        }
        fed.fed_by = &c;
        // The edge is still returned after this problem. That does no harm to the order, because
        // resolve_graph drops all edges once the problem count has grown.
        if (fed.given)
            problems_.add_to(c.where, c.where + ".to: " + in_quotes(c.to.text()) +
                                          " is given a value in the file and a connection; keep one of them");
        return dependency{*from, *to};
    }

private:
    struct input_slot {
        bool given = false;                       // the file gives the input a value
        const file_connection* fed_by = nullptr;  // the connection feeding it, once one does
    };

    // `p` is a parameter of resolved_[module].
    input_slot& slot(size_t module, const parameter_entry* p) {
        // Subtracting the start of the parameter array gives the parameter's position in it. With
        // starts 0, 3, 3, 5, the second parameter of module 2 is slot 3 + 1 = 4.
        return slots_[first_slot_[module] + size_t(p - resolved_[module]->parameters.data())];
    }

    // The file module one end of a connection names, or none with the problem reported.
    std::optional<size_t> module_of(const parameter_ref& ref, const std::string& part, const char* end) {
        if (const std::optional<size_t> found = names_.find(ref.instance)) return found;
        problems_.add_to(part, part + end + ": no module named " + in_quotes(ref.instance));
        return std::nullopt;
    }

    // The resolved list and the problem list are borrowed, so both must outlive the checker.
    const std::vector<const module_entry*>& resolved_;
    const module_name_table names_;
    problem_list& problems_;
    std::vector<size_t> first_slot_;  // per module: where its parameters start in slots_
    std::vector<input_slot> slots_;
};

// Each node's neighbours along the edges, in one array: the neighbours of
// node m are at[first[m]] .. at[first[m + 1]] (those before it, or after it).
struct adjacency {
    std::vector<size_t> first, at;

    adjacency(size_t count, const std::vector<dependency>& edges, bool befores) : first(count + 1, 0), at(edges.size()) {
        // Counts are stored one place to the right so that the running sum turns them into starts.
        // For 3 nodes with edges {0, 2} and {1, 2} and befores true, first becomes 0, 0, 0, 2 and
        // at becomes 0, 1: node 2 has two neighbours, the others none.
        for (const auto& [before, after] : edges) ++first[(befores ? after : before) + 1];
        for (size_t m = 0; m < count; ++m) first[m + 1] += first[m];
        // A separate write position per node, so that filling at leaves first intact. Neighbours
        // keep the order of the edges, and an edge listed twice appears twice.
        std::vector<size_t> next(first.begin(), first.end() - 1);
        for (const auto& [before, after] : edges) at[next[befores ? after : before]++] = befores ? before : after;
    }
    const size_t* begin(size_t m) const { return at.data() + first[m]; }
    const size_t* end(size_t m) const { return at.data() + first[m + 1]; }
};

// The cycle reached from `start` (a node left waiting, `waiting` not 0):
// walking from a waiting node to one of the waiting nodes before it must come
// back to a node seen before. In edge direction, from its lowest node.
std::vector<size_t> cycle_from(size_t start, const adjacency& befores, const std::vector<size_t>& waiting) {
    std::vector<size_t> path;
    std::vector<size_t> seen_at(waiting.size(), SIZE_MAX);
    size_t at = start;
    while (seen_at[at] == SIZE_MAX) {
        seen_at[at] = path.size();
        path.push_back(at);
        // The search cannot run off the end: a node still waiting has an unreleased node before
        // it, which is itself waiting. The number of nodes is finite, so the walk must meet one it
        // has seen.
        at = *std::find_if(befores.begin(at), befores.end(at), [&](size_t before) { return waiting[before] != 0; });
    }
    // The start may only depend on the cycle without being in it, so the path up to the first
    // repeated node is cut off. With edges {1, 2}, {2, 1}, {2, 0} and start 0 the path is 0, 2, 1
    // and returns to 2. That leaves 2, 1, which is reversed to 1, 2 and already begins at its
    // lowest node.
    std::vector<size_t> cycle(path.begin() + long(seen_at[at]), path.end());
    std::reverse(cycle.begin(), cycle.end());  // the walk went against the edges
    std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
    return cycle;
}

}  // namespace

// The result points into entry.parameters itself, not to a copy; connection_checker works out slot
// numbers from that address.
const parameter_entry* find_parameter_entry(const module_entry& entry, direction dir, const std::string& name) {
    for (const parameter_entry& p : entry.parameters)
        if (p.dir == dir && p.name == name) return &p;
    return nullptr;
}

// Releases a node once everything before it has gone, counting down in waiting. Both indices of an
// edge must be below count. Two modules joined by several connections give repeated edges, which
// are counted in waiting and listed in afters equally often, so the count still reaches 0.
dependency_order order_dependencies(size_t count, const std::vector<dependency>& edges) {
    const adjacency afters(count, edges, false);
    std::vector<size_t> waiting(count, 0);
    for (const auto& e : edges) ++waiting[e.second];
    // std::greater puts the lowest index on top. With 3 nodes and the single edge {2, 0}, nodes 1
    // and 2 are free at first and the order is 1, 2, 0.
    std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> ready;
    for (size_t i = 0; i < count; ++i)
        if (waiting[i] == 0) ready.push(i);
    dependency_order result;
    result.order.reserve(count);
    while (!ready.empty()) {
        const size_t next = ready.top();
        ready.pop();
        result.order.push_back(next);
        for (const size_t* a = afters.begin(next); a != afters.end(next); ++a)
            if (--waiting[*a] == 0) ready.push(*a);
    }
    // A short order is the sign of a cycle, since its nodes never reach 0. No nodes at all gives
    // an empty order and an empty cycle, so callers must test cycle, not order.
    if (result.order.size() == count) return result;
    // Every node that went is at 0; those left wait for one another.
    const size_t waiting_node = size_t(std::find_if(waiting.begin(), waiting.end(), [](size_t w) { return w != 0; }) -
                                       waiting.begin());
    // The reverse adjacency is built only on this path, so a graph without a cycle does not pay
    // for it.
    result.cycle = cycle_from(waiting_node, adjacency(count, edges, true), waiting);
    result.order.clear();
    return result;
}

// The cycle must not be empty, because its first node closes the text. One node depending on
// itself reads "a -> a"; ten nodes give eight names, then "... (10 modules in all)" and the first
// name.
std::string cycle_text(const std::vector<size_t>& cycle, const std::function<std::string(size_t)>& name_of) {
    constexpr size_t longest_named = 8;
    std::string text;
    for (size_t k = 0; k < cycle.size() && k < longest_named; ++k) text += name_of(cycle[k]) + " -> ";
    if (cycle.size() > longest_named) text += "... (" + std::to_string(cycle.size()) + " modules in all) -> ";
    return text + name_of(cycle.front());
}

graph_plan resolve_graph(const graph_file& file, const plugin_path& plugins, problem_list& problems) {
    graph_plan plan;
    // The list may already hold problems from parsing, so success is judged by whether the count
    // grew, not by whether it is empty.
    const size_t problems_before = problems.count();
    std::map<std::string, library_entry> libraries;
    const std::vector<const module_entry*> resolved = resolve_modules(file, plugins, libraries, problems);
    std::vector<dependency> edges;
    // Built only after all modules are resolved, since its slot layout is fixed in the
    // constructor.
    connection_checker checker(file, resolved, problems);
    for (const file_connection& c : file.connections)
        if (const std::optional<dependency> e = checker.check(c)) edges.push_back(*e);
    // Sorting waits until every connection is sound, because a refused one leaves its edge out and
    // the order would be incomplete. The plan returned here is empty, with a null libraries
    // pointer.
    if (problems.count() != problems_before) return plan;
    dependency_order o = order_dependencies(file.modules.size(), edges);  // producers first, file order among equals
    if (!o.cycle.empty()) {
        problems.add("connections", "they form a cycle, " +
                                        cycle_text(o.cycle, [&](size_t m) { return file.modules[m].name; }) +
                                        " (a module cannot wait for its own output)");
        return plan;
    }
    plan.order = std::move(o.order);
    // These are plain pointers into the library entries. The shared libraries pointer set below
    // keeps them valid for every copy of the plan, so the two must stay together.
    plan.modules = resolved;
    // The map's nodes, which `resolved` points into, move with it.
    plan.libraries = std::make_shared<const std::map<std::string, library_entry>>(std::move(libraries));
    return plan;
}

// Goes by name or by spec option, and only for float inputs. num_particles and ray_count match,
// while account does not, as it lacks the underscore. The suffix must be shorter than the name,
// which leaves out a bare _count and keeps the subtraction of sizes from wrapping round.
bool is_count_input(const parameter_entry& p) {
    if (p.dir != direction::input || p.type_code != qel_type_float) return false;
    const std::string& n = p.name;
    const std::string suffix = "_count";
    return n.rfind("num_", 0) == 0 || n == "count" ||
           (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0) ||
           (p.option && p.option->key == "count");
}

void check_counts(const graph_file& file, const graph_plan& plan, uint64_t max_count, problem_list& problems) {
    // The second bound makes this do nothing for the empty plan of a failed resolve, instead of
    // reading past its end.
    for (size_t i = 0; i < file.modules.size() && i < plan.modules.size(); ++i) {
        for (const input_value& v : file.modules[i].inputs) {
            const parameter_entry* p = find_parameter_entry(*plan.modules[i], direction::input, v.name);
            if (!p || !is_count_input(*p) || v.components.size() != 1) continue;
            // The fraction is cut off before comparing, and the limit itself is allowed: with a
            // limit of 20000, 20000.9 passes and 20001 is refused.
            if (!(std::trunc(double(v.components[0])) > double(max_count))) continue;
            std::string value;
            append_number(value, v.components[0]);
            problems.add(file.modules[i].where, input_where(v.name) + ": " + value + " elements is above the limit of " +
                                                    std::to_string(max_count) + " (--max-count N raises it)");
        }
    }
}

built_graph build_graph(const graph_file& file, const graph_plan& plan, const plugin_path& plugins) {
    built_graph built;
    built.graph = std::make_unique<graph>(plugins);
    built.instance_of.assign(file.modules.size(), 0);
    built.file_index_of.assign(file.modules.size(), 0);
    // Modules are made in run order, so an instance id generally differs from the module's place
    // in the file, and the two arrays translate between them. Using the id as an index relies on
    // the new graph giving ids below the number of modules.
    for (size_t i : plan.order) {
        built.instance_of[i] = built.graph->add_module(file.modules[i].library, plan.modules[i]->index);
        built.file_index_of[built.instance_of[i]] = i;
    }
    const module_name_table names(file);
    // The lookup result is used unchecked: resolve_graph has already refused connections that name
    // an unknown module.
    auto instance_named = [&](const std::string& name) { return built.instance_of[*names.find(name)]; };
    for (const file_connection& c : file.connections)
        built.graph->connect(instance_named(c.from.instance), c.from.parameter, instance_named(c.to.instance),
                             c.to.parameter);
    // Setting values after connecting overrides nothing, because resolve_graph refuses an input
    // that has both a value and a connection. The number of components was matched to the input's
    // type there too.
    for (size_t i = 0; i < file.modules.size(); ++i)
        for (const input_value& v : file.modules[i].inputs)
            if (!v.texture) built.graph->set_input(built.instance_of[i], v.name, v.components);  // textures: see graph_textures.h
    return built;
}

}  // namespace qel_host
