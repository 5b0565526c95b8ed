// A multisampled framebuffer of the current GL context, resolved into
// another framebuffer for reading.
//
//   multisample_framebuffer samples(512, 512, 4);   // bound for drawing from here on
//   ... draw ...
//   samples.resolve_into(0);     // averaged into the context's own surface, which is then read
//   samples.bind();              // the next frame draws multisampled again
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
//
// multisampled_surface is how a context's own surface (framebuffer 0) is
// drawn at a sample count: with one sample it makes nothing and every call is
// a no-op, so that drawing goes straight to the surface as without it; with
// more, a multisample_framebuffer of the surface's size stands in front of it.
//
//   multisampled_surface drawing(512, 512, samples);   // bound for drawing
//   ... draw ...
//   drawing.resolve();          // the surface holds the frame: read it, show it, copy it
//   drawing.bind();             // or drawing.resize(w, h) when the surface changed size
#pragma once

#include <GL/glew.h>

#include <memory>

#include "render/render_error.h"

namespace qel_host {

// GL_MAX_SAMPLES of the current context; 1 when it has no multisampled
// framebuffers at all.
int max_framebuffer_samples();

// More samples asked for than the driver offers: a setting the user can mend.
class sample_count_error : public render_error {
public:
    sample_count_error(int asked, int most);
    int asked() const { return asked_; }
    int most() const { return most_; }

private:
    int asked_, most_;
};

class multisample_framebuffer {
public:
    multisample_framebuffer(int width, int height, int samples);
    ~multisample_framebuffer();
    multisample_framebuffer(const multisample_framebuffer&) = delete;
    multisample_framebuffer& operator=(const multisample_framebuffer&) = delete;

    int samples() const { return samples_; }
    // Draws and reads go to the multisampled buffers.
    void bind() const;
    // Averages the samples into `target` (0: the context's own surface) and
    // leaves `target` bound for reading and drawing.
    void resolve_into(GLuint target) const;

private:
    void release() noexcept;

    int width_;
    int height_;
    int samples_ = 0;
    GLuint framebuffer_ = 0;
    GLuint colour_ = 0;
    GLuint depth_ = 0;
};

class multisampled_surface {
public:
    // In the current context, bound; throws as multisample_framebuffer does
    // (with more than one sample only).
    multisampled_surface(int width, int height, int samples);

    // 1, or what the driver made of the count asked for (it may round up).
    int samples() const { return framebuffer_ ? framebuffer_->samples() : 1; }
    // Drawing goes to the samples.
    void bind() const {
        if (framebuffer_) framebuffer_->bind();
    }
    // The samples averaged into the surface, which is left bound.
    void resolve() const {
        if (framebuffer_) framebuffer_->resolve_into(0);
    }
    // Samples for a surface now width x height (new ones when the size
    // changed, none made for an empty surface), bound.
    void resize(int width, int height);

private:
    int asked_;
    int width_, height_;
    std::unique_ptr<multisample_framebuffer> framebuffer_;  // only with more than one sample
};

}  // namespace qel_host
