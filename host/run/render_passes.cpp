/*
 * Carries out the capture order in stages: construction attaches a target per texture, connecting
 * hands the textures to the built graph and prepares a drawer for each, and capturing runs those
 * drawers. Connecting must come before the first capture, since the drawers do not exist until
 * then.
 */
#include "run/render_passes.h"

#include "core/module_instance.h"

namespace qel_host {

// The file is kept by reference and read again at each capture, so it must outlive this object.
render_passes::render_passes(const graph_file& file, int samples) : file_(file), targets_(samples) {
    problem_list problems;  // none: the file was checked when it was read
    for (const render_texture_ref& ref : render_texture_order(file, problems)) {
        const render_pass_settings& s = settings_of(file, ref);
        passes_.push_back({ref, &targets_.attach(s.width, s.height, where_of(file, ref)), {}, nullptr});
    }
}

void render_passes::connect(const graph_file& file, const graph_plan& plan, built_graph& built, blend_mode blend) {
    for (pass& p : passes_) {
        const render_pass_settings& s = settings_of(file, p.ref);
        const file_module& consumer = file.modules[p.ref.module];
        built.graph->set_input(built.instance_of[p.ref.module], consumer.inputs[p.ref.input].name, *p.texture);
        p.plan = plan_texture_drawing(file, plan, built, s.draw);
        // The plan is filled in first because the drawer refers to the stored one, not to a copy.
        p.drawer = std::make_unique<frame_drawer>(p.plan, blend, s.clear, *built.graph);
    }
}

void render_passes::capture_all() {
    for (pass& p : passes_) {
        const render_pass_settings& s = settings_of(file_, p.ref);
        targets_.capture(*p.texture, [&] { p.drawer->draw(s.camera, s.width, s.height); });
    }
}

std::optional<instance_id> render_passes::drawing() const {
    // Before connecting there are no drawers, hence the null check; the answer is then empty.
    for (const pass& p : passes_)
        if (p.drawer && p.drawer->drawing()) return p.drawer->drawing();
    return std::nullopt;
}

}  // namespace qel_host
