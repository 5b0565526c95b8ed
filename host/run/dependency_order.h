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
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qel_host {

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
