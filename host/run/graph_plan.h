// Resolving a graph file against the libraries, and building the graph.
//
//   problem_list problems;
//   graph_file file = parse_graph_file(text, problems);
//   graph_plan plan = resolve_graph(file, plugins, problems);
//   if (problems.empty()) { built_graph g = build_graph(file, plan, plugins); ... }
//
// Resolving loads every library the file names and lists its modules (each
// is created, described, declared and destroyed again, without computing),
// then checks what only the libraries can tell: that each library and module
// exists, that each input named has that name and takes that many numbers,
// that each connection runs from an output to an input of the same type,
// that no input is fed twice, and that the connections form no cycle. Each
// problem is one line naming where it is in the file.
//
// The modules are then run in connection order: every producer before its
// consumers, modules that do not depend on each other in file order.
// Resolving takes time linear in modules plus connections (bench/run).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/catalog.h"
#include "core/graph.h"
#include "run/graph_file.h"

namespace qel_host {

struct graph_plan {
    std::vector<size_t> order;                  // indices of file.modules, producers first
    std::vector<const module_entry*> modules;   // per file module: what its library lists for it (in `libraries`)
    std::shared_ptr<const std::map<std::string, library_entry>> libraries;  // every library the file names
};

graph_plan resolve_graph(const graph_file& file, const plugin_path& plugins, problem_list& problems);

struct built_graph {
    std::unique_ptr<qel_host::graph> graph;  // the modules made, connected and given their inputs
    std::vector<instance_id> instance_of;   // per file module
    std::vector<size_t> file_index_of;      // per instance: the inverse of instance_of
};

// Creates the modules in plan order, connects them and sets the inputs the
// file gives. Throws host_error (module_error for a module that throws).
built_graph build_graph(const graph_file& file, const graph_plan& plan, const plugin_path& plugins);

// Whether an input sets a number of elements (particles, rays, points): a
// float input named num_*, *_count or count, or one whose spec option is
// count=... (e.g. "cells:float?count=1").
bool is_count_input(const parameter_entry& p);

// Far more elements than one interactive frame can take here: at 512x512 on
// the software GL this is measured on, 10,000 rays with 10,000 particles draw
// in about 50 ms a frame, 30,000 of each in about 160 ms.
constexpr uint64_t default_max_count = 20000;

// Refuses every value the file gives a count input above `max_count`, one
// problem each, naming the input and the limit. Call after resolve_graph.
void check_counts(const graph_file& file, const graph_plan& plan, uint64_t max_count, problem_list& problems);

// The parameter of `entry` named `name` in direction `dir`, or null.
const parameter_entry* find_parameter_entry(const module_entry& entry, direction dir, const std::string& name);

// Putting things in an order where each comes after what it depends on, and
// naming a cycle when no such order exists. Both orders of a graph file use
// it: the modules by their connections (producers before consumers) and the
// render textures by what they draw (a texture after the textures of the
// modules it draws).
//
//   dependency_order o = order_dependencies(count, {{producer, consumer}, ...});
//   if (!o.cycle.empty()) ... cycle_text(o.cycle, name_of) ...
//
// Among the nodes free to go, the one with the lowest index goes first, so
// nodes that do not depend on each other keep their given order (the file's).
// Time linear in nodes plus edges, and a heap step per node.
using dependency = std::pair<size_t, size_t>;  // {before, after}: `before` must come first

struct dependency_order {
    std::vector<size_t> order;  // every node, each after those it depends on; empty when there is a cycle
    // When there is one, a cycle in edge direction (each node before the
    // next, the last before the first), starting at its lowest node.
    std::vector<size_t> cycle;
};

dependency_order order_dependencies(size_t count, const std::vector<dependency>& edges);

// "a -> b -> c -> a": the cycle's names in order and the first again (the
// nodes are a file's modules in both uses). A cycle of more than eight is
// named by its first eight and its length.
std::string cycle_text(const std::vector<size_t>& cycle, const std::function<std::string(size_t)>& name_of);

}  // namespace qel_host
