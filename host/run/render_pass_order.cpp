/*
 * Turns the draw lists of render textures into an order of modules, and that into an order of
 * textures. Textures are collected in file order, their names become dependencies between module
 * indices, and the sorted modules rank the textures. Unknown names and self-drawing are reported
 * while the dependencies are built, a longer cycle after the sort has found it.
 */
#include "run/render_pass_order.h"

#include <algorithm>
#include <optional>

#include "core/text.h"
#include "run/graph_plan.h"
#include "run/module_names.h"

namespace qel_host {
namespace {

bool is_render_texture(const input_value& v) { return v.texture && v.texture->what == texture_source::kind::render; }

// Every texture's draws as dependencies: a module it draws comes before the
// module using it. A name no module has, and the using module itself, are
// problems instead.
std::vector<dependency> draw_dependencies(const graph_file& file, const module_name_table& names,
                                          const std::vector<render_texture_ref>& textures, problem_list& problems) {
    std::vector<dependency> edges;
    for (const render_texture_ref& ref : textures) {
        const std::string& part = file.modules[ref.module].where;
        const std::string where = where_of(file, ref) + ": render.draw";
        for (const std::string& name : settings_of(file, ref).draw) {
            // The two failing cases add no edge, so the sort still runs on the remaining names and
            // a cycle among those is reported in the same pass.
            const std::optional<size_t> drawn = names.find(name);
            if (!drawn)
                problems.add_to(part, where + ": no module named " + in_quotes(name));
            else if (*drawn == ref.module)
                problems.add_to(part, where + ": " + in_quotes(name) +
                                          " is the module that uses this texture; a texture cannot show itself while it is drawn");
            else
                edges.push_back({*drawn, ref.module});
        }
    }
    return edges;
}

// `cycle` runs from each drawn module to the one whose texture draws it; the
// problem names it the other way, each module's texture drawing the next, at
// the texture that closes it.
void report_cycle(const graph_file& file, const module_name_table& names, const std::vector<render_texture_ref>& textures,
                  std::vector<size_t> cycle, problem_list& problems) {
    // Reversing turns "is drawn by" into "draws", and rotating puts the lowest module index first,
    // so the message does not depend on where the sort entered the cycle. For example 2, 1, 3
    // becomes 3, 1, 2 and then 1, 2, 3: 1 draws 2, 2 draws 3, and 3 draws 1.
    std::reverse(cycle.begin(), cycle.end());
    std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
    // The closing texture belongs to the last module and draws the first, in the example a texture
    // of 3 that draws 1. The edges were made from these same textures, so a cycle along them has
    // such a texture and the result can be dereferenced below.
    const auto closing = std::find_if(textures.begin(), textures.end(), [&](const render_texture_ref& ref) {
        const std::vector<std::string>& draw = settings_of(file, ref).draw;
        return ref.module == cycle.back() && std::any_of(draw.begin(), draw.end(), [&](const std::string& name) {
                   return names.find(name) == cycle.front();
               });
    });
    const std::string text = cycle_text(cycle, [&](size_t m) { return shown_text(file.modules[m].name, 0); });
    problems.add_to(file.modules[closing->module].where,
                    where_of(file, *closing) + ": render.draw: the render textures form a cycle, " + text +
                        " (each module's texture draws the next; a texture cannot show itself while it is drawn)");
}

}  // namespace

// The reference must point at an input that holds a texture, as those collected by
// render_texture_order do. The result lives inside the file and is valid no longer than it.
const render_pass_settings& settings_of(const graph_file& file, const render_texture_ref& ref) {
    return file.modules[ref.module].inputs[ref.input].texture->render;
}

std::string where_of(const graph_file& file, const render_texture_ref& ref) {
    return file.modules[ref.module].where + ": " + input_where(file.modules[ref.module].inputs[ref.input].name);
}

std::vector<render_texture_ref> render_texture_order(const graph_file& file, problem_list& problems) {
    std::vector<render_texture_ref> textures;  // in file order
    for (size_t i = 0; i < file.modules.size(); ++i)
        for (size_t k = 0; k < file.modules[i].inputs.size(); ++k)
            if (is_render_texture(file.modules[i].inputs[k])) textures.push_back({i, k});
    if (textures.empty()) return textures;
    const module_name_table names(file);
    const dependency_order modules = order_dependencies(file.modules.size(), draw_dependencies(file, names, textures, problems));
    if (!modules.cycle.empty()) {
        report_cycle(file, names, textures, modules.cycle, problems);
        return {};
    }
    // Inverts the order into a position for each module: order 2, 0, 1 gives rank 1 to module 0, 2
    // to module 1 and 0 to module 2.
    std::vector<size_t> rank(file.modules.size());
    for (size_t k = 0; k < modules.order.size(); ++k) rank[modules.order[k]] = k;
    // A drawn module ranks below the module using the texture, so its own textures are captured
    // earlier. The stable sort leaves several textures of one module in the order of its inputs.
    std::stable_sort(textures.begin(), textures.end(),
                     [&](const render_texture_ref& a, const render_texture_ref& b) { return rank[a.module] < rank[b.module]; });
    return textures;
}

// Names are taken as written, without checking that a module has them; one drawn by several
// textures appears once.
std::unordered_set<std::string> names_drawn_into_textures(const graph_file& file) {
    std::unordered_set<std::string> names;
    for (const file_module& m : file.modules)
        for (const input_value& v : m.inputs)
            if (is_render_texture(v)) names.insert(v.texture->render.draw.begin(), v.texture->render.draw.end());
    return names;
}

}  // namespace qel_host
