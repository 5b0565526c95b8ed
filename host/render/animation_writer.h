// Frames written as a small looping animated WebP (libwebp's
// WebPAnimEncoder), for READMEs and web pages, encoded off the frame loop.
//
//   animation_writer preview("out/demo.webp", 512, 512, 20.0, 256);   // 256 pixels wide
//   preview.submit(frame);   // per frame: waits only when the encoder is `max_waiting` frames behind
//   ...
//   preview.finish();        // end of the run, or when it stops early: the file, or render_error
//
// Frames are RGBA images of the size given, taken as opaque (the
// framebuffer's alpha only records how blending went), box-averaged down to
// `max_width` pixels wide when they are wider (the height keeps the aspect
// ratio; 0 keeps the size), and encoded lossy at animation_quality. Frame N
// starts at round(N * 1000 / rate) milliseconds, the last one lasts one frame
// too, and the animation loops for ever. A frame identical to the one before
// lengthens that one instead of adding another (WebPAnimEncoder's own
// saving), so a still scene has fewer frames than were submitted, and a
// single frame makes a still WebP image.
//
// WebP keeps its frames in memory until the file is put together, so the
// file appears only at finish() (written under a temporary name and renamed,
// never half-written); the destructor finishes too (quietly), so a run that
// stops on an error or an interruption still gets the animation of its
// frames so far (after a frame that failed, of the frames before it). With
// no frame at all, no file is written.
//
// Every failure is a render_error of one line naming the file and the cause;
// the constructor refuses a name that does not end in .webp and a folder it
// cannot write into.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/encoding_queue.h"

namespace qel_host {

// libwebp's lossy quality (0-100) for the frames of an animation.
constexpr float animation_quality = 70.0f;

class animation_writer : public queued_writer {
public:
    animation_writer(const std::string& path, int width, int height, double frames_per_second, int max_width = 0,
                     size_t max_waiting = 4);

    // Why such an animation could not be written, in the constructor's
    // words, or "" when it can: the name, the size and the rate (the file's
    // folder is the caller's to check), so that a run can refuse it first.
    static std::string problem(const std::string& path, int width, int height, double frames_per_second);
    ~animation_writer();

    // The animation's size (after the downscale).
    int width() const { return width_; }
    int height() const { return height_; }

private:
    struct webp_objects;
    void encode(rgba_image& frame);
    void write_file();

    const double frames_per_second_;
    int width_ = 0;
    int height_ = 0;
    uint64_t frames_added_ = 0;  // worker only, until the queue has stopped
    std::unique_ptr<webp_objects> webp_;
};

}  // namespace qel_host
