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
// EXT_framebuffer_blit pair (GLEW initialised). Every failure, a count above
// GL_MAX_SAMPLES first, throws render_error with one line.
#pragma once

#include <GL/glew.h>

namespace qel_host {

// GL_MAX_SAMPLES of the current context; 1 when it has no multisampled
// framebuffers at all.
int max_framebuffer_samples();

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

}  // namespace qel_host
