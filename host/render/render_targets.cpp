#include "render/render_targets.h"

#include "render/render_error.h"
#include "texture/render_texture/render_texture.h"

namespace qel_host {

render_target_set::~render_target_set() {
    for (qel_texture& t : textures_) t.release_render_target();
}

namespace {

std::string label_of(const qel_texture& t) { return std::string(t.label.data, t.label.length()); }

}  // namespace

qel_texture& render_target_set::attach(int width, int height, const std::string& label) {
    qel_texture& t = textures_.emplace_back();
    t.label = label.c_str();
    // What attach_render_target makes (colour, 8 bits a channel, copy mode,
    // sharing the caller's names), with a depth buffer added: without one a
    // closed mesh's far side would be drawn over its near side.
    t.render_target = new RenderTexture(width, height, true, false);
    t.is_valid = t.render_target->Initialize(true, true, false, false, false, 8, 8, 8, 8, 1);
    if (!t.is_valid)
        throw render_error("cannot make the " + std::to_string(width) + "x" + std::to_string(height) +
                           " render target of " + label + " (the line above says why)");
    return t;
}

void render_target_set::capture(qel_texture& t, const std::function<void()>& draw) {
    if (!t.begin_capture()) throw render_error("cannot begin the capture into " + label_of(t));
    try {
        draw();
    } catch (...) {
        t.end_capture();
        throw;
    }
    if (!t.end_capture()) throw render_error("cannot end the capture into " + label_of(t));
}

}  // namespace qel_host
