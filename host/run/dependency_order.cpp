#include "run/dependency_order.h"

#include <algorithm>
#include <cstdint>
#include <queue>

namespace qel_host {
namespace {

// Each node's neighbours along the edges, in one array: the neighbours of
// node m are at[first[m]] .. at[first[m + 1]] (those before it, or after it).
struct adjacency {
    std::vector<size_t> first, at;

    adjacency(size_t count, const std::vector<dependency>& edges, bool befores) : first(count + 1, 0), at(edges.size()) {
        for (const auto& [before, after] : edges) ++first[(befores ? after : before) + 1];
        for (size_t m = 0; m < count; ++m) first[m + 1] += first[m];
        std::vector<size_t> next(first.begin(), first.end() - 1);
        for (const auto& [before, after] : edges) at[next[befores ? after : before]++] = befores ? before : after;
    }
    const size_t* begin(size_t m) const { return at.data() + first[m]; }
    const size_t* end(size_t m) const { return at.data() + first[m + 1]; }
};

// The cycle reached from `start` (a node left waiting): walking from a
// waiting node to one of the waiting nodes before it must come back to a
// node seen before. In edge direction, from its lowest node.
std::vector<size_t> cycle_from(size_t start, const adjacency& befores, const std::vector<bool>& placed) {
    std::vector<size_t> path;
    std::vector<size_t> seen_at(placed.size(), SIZE_MAX);
    size_t at = start;
    while (seen_at[at] == SIZE_MAX) {
        seen_at[at] = path.size();
        path.push_back(at);
        at = *std::find_if(befores.begin(at), befores.end(at), [&](size_t before) { return !placed[before]; });
    }
    std::vector<size_t> cycle(path.begin() + long(seen_at[at]), path.end());
    std::reverse(cycle.begin(), cycle.end());  // the walk went against the edges
    std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
    return cycle;
}

}  // namespace

dependency_order order_dependencies(size_t count, const std::vector<dependency>& edges) {
    const adjacency afters(count, edges, false);
    std::vector<size_t> waiting(count, 0);
    for (const auto& e : edges) ++waiting[e.second];
    std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> ready;
    for (size_t i = 0; i < count; ++i)
        if (waiting[i] == 0) ready.push(i);
    dependency_order result;
    result.order.reserve(count);
    std::vector<bool> placed(count, false);
    while (!ready.empty()) {
        const size_t next = ready.top();
        ready.pop();
        placed[next] = true;
        result.order.push_back(next);
        for (const size_t* a = afters.begin(next); a != afters.end(next); ++a)
            if (--waiting[*a] == 0) ready.push(*a);
    }
    if (result.order.size() == count) return result;
    const size_t waiting_node = size_t(std::find(placed.begin(), placed.end(), false) - placed.begin());
    result.cycle = cycle_from(waiting_node, adjacency(count, edges, true), placed);
    result.order.clear();
    return result;
}

std::string cycle_text(const std::vector<size_t>& cycle, const std::function<std::string(size_t)>& name_of) {
    constexpr size_t longest_named = 8;
    std::string text;
    for (size_t k = 0; k < cycle.size() && k < longest_named; ++k) text += name_of(cycle[k]) + " -> ";
    if (cycle.size() > longest_named) text += "... (" + std::to_string(cycle.size()) + " modules in all) -> ";
    return text + name_of(cycle.front());
}

}  // namespace qel_host
