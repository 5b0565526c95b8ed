/*
 * Keeps a colour and a depth renderbuffer behind one framebuffer and copies its colour into
 * framebuffer 0 on request. The constructor and later size changes both go through resize, which
 * replaces the samples when needed and binds them. A nonzero framebuffer_ marks that samples
 * exist: bind and resolve do nothing without it.
 */
#include "render/multisample_framebuffer.h"

#include <string>

#include "render/render_error.h"

namespace qel_host {
namespace {

// With `taken`, also the sample count the driver made of `samples`.
GLuint multisampled_renderbuffer(int samples, GLenum format, int width, int height, GLint* taken = nullptr) {
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    // The query reads whichever renderbuffer is bound, so it comes before the unbinding.
    if (taken) glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, taken);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

}  // namespace

sample_count_error::sample_count_error(int asked, int most)
    : render_error(std::to_string(asked) + " samples asked for, but this OpenGL driver offers at most " +
                   std::to_string(most) + ": ask for " + std::to_string(most) + " or fewer"),
      most_(most) {}

int max_framebuffer_samples() {
    // The ARB extension covers both multisampled storage and blitting; the EXT ones each bring
    // half, so both are needed.
    if (!GLEW_ARB_framebuffer_object && !(GLEW_EXT_framebuffer_multisample && GLEW_EXT_framebuffer_blit)) return 1;
    GLint most = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    return most < 1 ? 1 : int(most);
}

// The stored size starts at 0x0, so the first resize with a nonempty size makes the samples.
multisampled_surface::multisampled_surface(int width, int height, int samples) : asked_(samples) {
    resize(width, height);
}

multisampled_surface::~multisampled_surface() { release(); }

void multisampled_surface::resize(int width, int height) {
    // An empty size, as a minimised window may report, keeps the existing samples and their
    // recorded size.
    if (asked_ > 1 && width > 0 && height > 0 && (width != width_ || height != height_)) {
        release();  // the old samples' memory goes before the new ones' is taken
        make_samples(width, height);
        width_ = width;
        height_ = height;
    }
    // Done even when the size is unchanged, since callers may arrive with framebuffer 0 bound
    // after a resolve.
    bind();
}

void multisampled_surface::make_samples(int width, int height) {
    const int most = max_framebuffer_samples();
    if (asked_ > most) throw sample_count_error(asked_, most);
    colour_ = multisampled_renderbuffer(asked_, GL_RGBA8, width, height, &samples_);
    depth_ = multisampled_renderbuffer(asked_, GL_DEPTH_COMPONENT24, width, height);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // During construction no destructor would follow the throw, so the three GL names are
        // freed here.
        release();
        throw render_error("the OpenGL driver cannot draw into a framebuffer of " + std::to_string(asked_) +
                           " samples at " + std::to_string(width) + "x" + std::to_string(height));
    }
}

void multisampled_surface::release() noexcept {
    if (framebuffer_) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer_);
    }
    if (colour_) glDeleteRenderbuffers(1, &colour_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    // Zeroed names make a repeated release harmless and turn bind and resolve back into no-ops.
    framebuffer_ = colour_ = depth_ = 0;
}

void multisampled_surface::bind() const {
    if (framebuffer_) glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

void multisampled_surface::resolve() const {
    if (!framebuffer_) return;
    // An enabled scissor would clip the copy to the caller's rectangle, so its state is saved and
    // put back afterwards.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Both rectangles match because a multisampled blit cannot scale to another size. Depth is not
    // copied, so the surface's depth does not describe this frame.
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

}  // namespace qel_host
