// The render textures of a run ({"render": {...}} texture inputs, see
// graph_file.h), in the order a run needs them:
//
//   render_passes passes(file, samples);  // host context current, before any module:
//                                         // every render target attached
//   ... build the graph ...
//   passes.connect(file, plan, built, blend);   // each texture input takes its texture
//   passes.capture_all();                 // each frame, after the computes, before the frame
//   ... release the modules ...
//   // ~render_passes: every render target released, host context still current
//
// capture_all() captures the textures in the order of render_pass_order.h
// (each after the textures its modules use): the render target's context is
// made current, the picture of the modules it names is drawn as the frame
// draws them (the run's blending, the texture's camera, cleared to its clear
// colour), and the host's context is current again afterwards, the picture
// copied into the texture. The sprite renderer or any other module reading
// the texture then draws it in the frame. With more than one sample the
// picture is drawn multisampled, as the frame is (render_targets.h).
#pragma once

#include <deque>
#include <memory>
#include <optional>

#include "render/render_targets.h"
#include "run/frame_drawing.h"
#include "run/render_pass_order.h"

namespace qel_host {

class render_passes {
public:
    // Throws render_error when a render target cannot be made.
    render_passes(const graph_file& file, int samples);
    render_passes(const render_passes&) = delete;
    render_passes& operator=(const render_passes&) = delete;

    // Gives each render texture to its input and finds what each draws.
    void connect(const graph_file& file, const graph_plan& plan, built_graph& built, blend_mode blend);

    // Draws every render texture's picture into it. A module that throws in
    // render_output ends the capture (host context current again) and the
    // module_error goes on; drawing() then names the module.
    void capture_all();

    // The render-kind module a capture is drawing, while one does.
    std::optional<instance_id> drawing() const;

private:
    struct pass {
        render_texture_ref ref;
        qel_texture* texture;
        drawing_plan plan;
        std::unique_ptr<frame_drawer> drawer;  // made by connect(); refers to `plan`
    };
    const graph_file& file_;
    render_target_set targets_;  // before passes_: the textures outlive what refers to them
    std::deque<pass> passes_;    // capture order; a deque, so `plan` stays put
};

}  // namespace qel_host
