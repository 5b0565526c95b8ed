// The render-target operations of qel_texture: attach an offscreen target
// whose colour texture stands in for the texture's own, capture into it,
// release it.
//
// Choices where the record leaves room:
// - is_valid after attach_render_target says whether the target was
//   initialized: a texture whose target could not be made is not valid.
// - attach_render_target over an existing target leaves that target alone:
//   copies of this texture share the pointer and may still draw with it, so
//   freeing it could leave them dangling. The texture itself forgets it;
//   reattach_render_target and release_render_target are the operations that
//   free a target.
#include "render_texture/render_texture.h"
#include "texture.h"

void qel_texture::attach_render_target(int width, int height) {
    render_target = new RenderTexture(width, height, true, false);
    // Colour only, 8 bits per channel, no mipmaps, copy mode, sharing the
    // caller's texture names.
    is_valid = render_target->Initialize(true, false, false, false, false, 8, 8, 8, 8, 1);
}

void qel_texture::reattach_render_target(int width, int height) {
    release_render_target();
    attach_render_target(width, height);
}

void qel_texture::release_render_target() {
    delete render_target;  // its destruction releases the offscreen buffer
    render_target = nullptr;
}

bool qel_texture::begin_capture() { return render_target ? render_target->BeginCapture() : false; }

bool qel_texture::end_capture() { return render_target ? render_target->EndCapture() : false; }
