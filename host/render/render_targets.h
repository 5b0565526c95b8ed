// Textures that the host draws into: each a qel_texture with an attached
// render target (a colour texture of 8 bits a channel, a depth buffer, copy
// mode, sharing the host context's texture names), captured into once per
// frame. The target is the one attach_render_target makes plus the depth
// buffer that drawing meshes needs; release_render_target frees it.
//
//   render_target_set targets;                       // host context current
//   qel_texture& t = targets.attach(256, 256, "blobs view");
//   graph.set_input(sprites, "texture", t);          // a copy, same render target
//   targets.capture(t, [&] { ... draw ... });        // into t's target, host context current after
//   ...                                              // modules released
//   // ~render_target_set: every render target released, context still current
//
// With more than one sample (the set's, as the frame's) each capture draws
// into a multisampled framebuffer made in the render target's own context
// (framebuffers are not shared between contexts) and resolves it into the
// target's surface before the capture ends, so that the texture takes the
// smoothed picture; with one, the capture draws into the surface itself.
//
// A copy of the texture shares its render target, so the copies that
// parameters hold must not be used after the set is gone. The render
// target's size is what was asked for: a power-of-two side gives a
// GL_TEXTURE_2D target, which texture coordinates 0 to 1 read whole.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "texture/texture.h"

namespace qel_host {

class multisampled_surface;

class render_target_set {
public:
    explicit render_target_set(int samples = 1);
    render_target_set(const render_target_set&) = delete;
    render_target_set& operator=(const render_target_set&) = delete;
    // Releases every render target; the context that made them must be current.
    ~render_target_set();

    // A valid texture of width x height with its render target, labelled
    // `label`; throws render_error when the target cannot be made (the
    // render target has printed why on standard error). The reference stays
    // good while the set lives.
    qel_texture& attach(int width, int height, const std::string& label);

    // Makes the target's context current, calls `draw`, and makes the
    // caller's context current again with the image in the texture; also
    // when `draw` throws (the exception goes on). Throws render_error when
    // the capture cannot begin or end, or its samples cannot be made.
    void capture(qel_texture& texture, const std::function<void()>& draw);

private:
    struct target {
        qel_texture texture;
        std::unique_ptr<multisampled_surface> drawing;  // made in the target's context by its first capture
    };
    // The target of `texture`, one of the set's.
    target& target_of(const qel_texture& texture);

    int samples_;
    std::deque<target> targets_;  // a deque: references stay put as it grows
};

}  // namespace qel_host
