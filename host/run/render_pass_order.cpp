#include "run/render_pass_order.h"

#include "core/text.h"
#include "run/module_names.h"

namespace qel_host {
namespace {

bool is_render_texture(const input_value& v) { return v.texture && v.texture->what == texture_source::kind::render; }

// Depth-first over the modules, along "a texture of this module draws that
// one". A module's textures are placed once every module they draw has
// placed its own, so the order needs no second pass.
class order_walk {
public:
    order_walk(const graph_file& file, problem_list& problems)
        : file_(file), problems_(problems), state_(file.modules.size(), state::unseen) {}

    std::vector<render_texture_ref> run() {
        for (size_t i = 0; i < file_.modules.size(); ++i)
            if (state_[i] == state::unseen) visit(i);
        return std::move(order_);
    }

private:
    enum class state { unseen, on_path, placed };

    void visit(size_t module) {
        state_[module] = state::on_path;
        path_.push_back(module);
        const file_module& m = file_.modules[module];
        for (size_t k = 0; k < m.inputs.size(); ++k) {
            if (!is_render_texture(m.inputs[k])) continue;
            const render_texture_ref ref{module, k};
            for (const std::string& name : m.inputs[k].texture->render.draw) follow(ref, name);
            order_.push_back(ref);
        }
        path_.pop_back();
        state_[module] = state::placed;
    }

    void follow(const render_texture_ref& ref, const std::string& name) {
        const std::string& part = file_.modules[ref.module].where;
        const std::string where = where_of(file_, ref) + ": render.draw";
        const size_t drawn = index_of_module(file_, name);
        if (drawn == file_.modules.size()) {
            problems_.add_to(part, where + ": no module named " + in_quotes(name));
        } else if (drawn == ref.module) {
            problems_.add_to(part, where + ": " + in_quotes(name) +
                                       " is the module that uses this texture; a texture cannot show itself while it is drawn");
        } else if (state_[drawn] == state::on_path) {
            report_cycle(part, where, drawn);
        } else if (state_[drawn] == state::unseen) {
            visit(drawn);
        }
    }

    // path_ runs from `drawn` to the module whose texture draws it again.
    void report_cycle(const std::string& part, const std::string& where, size_t drawn) {
        constexpr size_t longest_named = 8;  // a longer cycle is named by its first modules and its length
        size_t first = 0;
        while (path_[first] != drawn) ++first;
        std::string text;
        for (size_t k = first; k < path_.size() && k < first + longest_named; ++k)
            text += shown_text(file_.modules[path_[k]].name, 0) + " -> ";
        const size_t length = path_.size() - first;
        if (length > longest_named) text += "... (" + std::to_string(length) + " modules in all) -> ";
        text += shown_text(file_.modules[drawn].name, 0);
        problems_.add_to(part, where + ": the render textures form a cycle, " + text +
                                   " (each module's texture draws the next; a texture cannot show itself while it is drawn)");
    }

    const graph_file& file_;
    problem_list& problems_;
    std::vector<state> state_;
    std::vector<size_t> path_;
    std::vector<render_texture_ref> order_;
};

}  // namespace

const render_pass_settings& settings_of(const graph_file& file, const render_texture_ref& ref) {
    return file.modules[ref.module].inputs[ref.input].texture->render;
}

std::string where_of(const graph_file& file, const render_texture_ref& ref) {
    return file.modules[ref.module].where + ": " + input_where(file.modules[ref.module].inputs[ref.input].name);
}

std::vector<render_texture_ref> render_texture_order(const graph_file& file, problem_list& problems) {
    return order_walk(file, problems).run();
}

std::unordered_set<std::string> names_drawn_into_textures(const graph_file& file) {
    std::unordered_set<std::string> names;
    for (const file_module& m : file.modules)
        for (const input_value& v : m.inputs)
            if (is_render_texture(v)) names.insert(v.texture->render.draw.begin(), v.texture->render.draw.end());
    return names;
}

}  // namespace qel_host
