// A context's own surface (framebuffer 0) drawn at a sample count: with one
// sample nothing is made and every call is a no-op, so that drawing goes
// straight to the surface; with more, a multisampled framebuffer of the
// surface's size stands in front of it and is resolved into it for reading.
//
//   multisampled_surface drawing(512, 512, samples);   // bound for drawing
//   ... draw ...
//   drawing.resolve();          // the surface holds the frame: read it, show it, copy it
//   drawing.bind();             // or drawing.resize(w, h) when the surface changed size
//
// Colour (RGBA8) and depth (24 bits) are renderbuffers with the sample count
// asked for; the driver may round it up, and samples() says what it took.
// Resolving is one glBlitFramebuffer with the scissor test off (the only
// fragment operation a blit obeys), which the driver makes the same way every
// time: the same drawing resolves to the same bytes.
//
// Needs ARB_framebuffer_object or the EXT_framebuffer_multisample and
// EXT_framebuffer_blit pair (GLEW initialised). Every failure throws
// render_error with one line; a count above GL_MAX_SAMPLES, checked first,
// throws its sample_count_error.
#pragma once

#include <GL/glew.h>

#include "render/render_error.h"

namespace qel_host {

// GL_MAX_SAMPLES of the current context; 1 when it has no multisampled
// framebuffers at all.
int max_framebuffer_samples();

// More samples asked for than the driver offers: a setting the user can mend.
class sample_count_error : public render_error {
public:
    sample_count_error(int asked, int most);
    int most() const { return most_; }

private:
    int most_;
};

class multisampled_surface {
public:
    // In the current context, bound; throws (with more than one sample only).
    multisampled_surface(int width, int height, int samples);
    ~multisampled_surface();  // in the context that made the samples
    multisampled_surface(const multisampled_surface&) = delete;
    multisampled_surface& operator=(const multisampled_surface&) = delete;

    // 1, or what the driver made of the count asked for (it may round up).
    int samples() const { return framebuffer_ ? samples_ : 1; }
    // Drawing goes to the samples.
    void bind() const;
    // The samples averaged into the surface, which is left bound for reading
    // and drawing.
    void resolve() const;
    // Samples for a surface now width x height (new ones when the size
    // changed, none made for an empty surface), bound.
    void resize(int width, int height);

private:
    void make_samples(int width, int height);
    void release() noexcept;

    int asked_;
    int width_ = 0, height_ = 0;
    GLint samples_ = 0;
    // Only with more than one sample:
    GLuint framebuffer_ = 0;
    GLuint colour_ = 0;
    GLuint depth_ = 0;
};

}  // namespace qel_host
