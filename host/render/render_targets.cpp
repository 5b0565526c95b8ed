#include "render/render_targets.h"

#include "render/multisample_framebuffer.h"
#include "render/render_error.h"
#include "texture/render_texture/render_texture.h"

namespace qel_host {

render_target_set::render_target_set(int samples) : samples_(samples) {}

render_target_set::~render_target_set() {
    for (target& t : targets_) {
        // The samples' names belong to the target's context: deleted there,
        // not in the caller's, where the same names may be others'.
        if (t.drawing && t.texture.begin_capture()) {
            t.drawing.reset();
            t.texture.end_capture();
        }
        t.texture.release_render_target();
    }
}

namespace {

std::string label_of(const qel_texture& t) { return std::string(t.label.data, t.label.length()); }

}  // namespace

qel_texture& render_target_set::attach(int width, int height, const std::string& label) {
    qel_texture& t = targets_.emplace_back().texture;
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

render_target_set::target& render_target_set::target_of(const qel_texture& texture) {
    for (target& t : targets_)
        if (&t.texture == &texture) return t;
    throw render_error("a capture into " + label_of(texture) + ", which is no render target of this set");
}

void render_target_set::capture(qel_texture& texture, const std::function<void()>& draw) {
    target& t = target_of(texture);
    if (!texture.begin_capture()) throw render_error("cannot begin the capture into " + label_of(texture));
    // The capture's end copies from the target's surface: the samples go there first.
    const auto end = [&] {
        if (t.drawing) t.drawing->resolve();
        return texture.end_capture();
    };
    try {
        if (samples_ > 1 && !t.drawing)
            t.drawing = std::make_unique<multisampled_surface>(texture.render_target->buffer_width,
                                                               texture.render_target->buffer_height, samples_);
        if (t.drawing) t.drawing->bind();
        draw();
    } catch (...) {
        end();
        throw;
    }
    if (!end()) throw render_error("cannot end the capture into " + label_of(texture));
}

}  // namespace qel_host
