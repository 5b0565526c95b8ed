// Videos and animations a run writes beside its frames (--video, --animation).
//
//   request.media = {{media_request::kind::video, "out/demo.mp4"}};
//   request.writers = &media_file_writers();   // run/media_files.h: what writes them
//
// The run library knows them only through media_writers, so that what runs
// graphs (and every test that draws) links no FFmpeg: the program gives the
// writers of run/media_files.h, whose library does. A run that asks for a
// video without writers is refused before it starts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/image.h"

namespace qel_host {

// The width an animation is scaled down to by default: a preview for a
// README or a web page, a few hundred KB for a few seconds (the usage text
// of --animation, app/run_options.h, says the number).
constexpr int default_animation_width = 256;

inline std::string frames_text(uint64_t n) { return std::to_string(n) + " frame" + (n == 1 ? "" : "s"); }

struct media_request {
    enum class kind { video, animation };
    kind what = kind::video;
    std::string path;
    int max_width = default_animation_width;  // an animation's frames are scaled down to this width (0: kept)

    const char* option() const { return what == kind::video ? "--video" : "--animation"; }
};

// One media file being written: frames handed over off the frame loop, a
// playable file of them at finish() (and, quietly, when destroyed).
class media_output {
public:
    virtual ~media_output() = default;
    // Queues a copy; waits only while the encoder is a few frames behind.
    // Throws render_error (one line naming the file) for a frame that failed.
    virtual void submit(const rgba_image& frame) = 0;
    // Every frame in the file, the file closed; throws render_error.
    virtual void finish() = 0;
    // Frames encoded so far.
    virtual uint64_t written() const = 0;
    virtual const std::string& path() const = 0;
    // What the run's summary says of it: "video: out/demo.mp4 (120 frames, H.264 by libx264, 20 fps)".
    virtual std::string summary() const = 0;
};

class media_writers {
public:
    virtual ~media_writers() = default;
    // Why `m` could not be written from frames of width x height at this
    // rate, in one line naming the file, or "". The file's folder is the
    // run's to check.
    virtual std::string problem(const media_request& m, int width, int height, double frames_per_second) const = 0;
    // The file opened (its header written, for a video); throws render_error.
    virtual std::unique_ptr<media_output> open(const media_request& m, int width, int height,
                                               double frames_per_second) const = 0;
};

}  // namespace qel_host
