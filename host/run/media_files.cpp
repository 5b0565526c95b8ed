/*
 * Turns a media request into a file writer of the render library, hidden behind the media_output
 * interface. A caller takes the shared factory from media_file_writers(), can ask problem() for a
 * reason to refuse, and gets from open() an output that it owns. Frames then pass straight through
 * to the wrapped writer, and summary() puts that writer's state into words.
 */
#include "run/media_files.h"

#include <sstream>
#include <type_traits>
#include <utility>

#include "core/text.h"
#include "render/animation_writer.h"
#include "render/video_writer.h"

namespace qel_host {
namespace {

// A video or an animation: the render library's writer of the file, and
// what the run's summary says of it.
template <class writer>
class writer_output final : public media_output {
public:
    // What follows the four common arguments goes on to the writer's constructor: nothing for a
    // video, max_width for an animation.
    template <class... extra>
    writer_output(const std::string& path, int width, int height, double frames_per_second, extra... more)
        : writer_(path, width, height, frames_per_second, more...), width_(width), height_(height),
          rate_(frames_per_second) {}
    void submit(const rgba_image& frame) override { writer_.submit(frame); }
    void finish() override { writer_.finish(); }
    uint64_t written() const override { return writer_.written(); }
    const std::string& path() const override { return writer_.path(); }
    std::string summary() const override {
        // Decided at compile time, so each writer needs only the functions its own branch calls.
        // Clearing the lowest bit rounds an odd size down to even: 513 is reported as 512.
        if constexpr (std::is_same_v<writer, video_writer>)
            return described("video", width_ & ~1, height_ & ~1, writer_.encoder());
        else
            return described("animation", writer_.width(), writer_.height(), "looping WebP");
    }

private:
    // "video: out/demo.mp4 (120 frames of 512x512 at 20 frames per second, H.264 by libx264)"
    std::string described(const char* kind, int width, int height, const std::string& how) const {
        // A stream drops trailing zeros, so 20.0 reads "20", where std::to_string would give
        // "20.000000".
        std::ostringstream rate;
        rate.precision(6);
        rate << rate_;
        return kind + (": " + shown_path(writer_.path())) + " (" + frames_text(writer_.written()) + " of " +
               std::to_string(width) + "x" + std::to_string(height) + " at " + rate.str() + " frames per second, " +
               how + ")";
    }

    writer writer_;
    const int width_, height_;
    const double rate_;
};

class file_writers final : public media_writers {
public:
    // Must choose by the same test as open(), or the check would be made by a writer that does not
    // write the file.
    std::string problem(const media_request& m, int width, int height, double frames_per_second) const override {
        return m.what == media_request::kind::video ? video_writer::problem(m.path, width, height, frames_per_second)
                                                    : animation_writer::problem(m.path, width, height, frames_per_second);
    }
    std::unique_ptr<media_output> open(const media_request& m, int width, int height,
                                       double frames_per_second) const override {
        if (m.what == media_request::kind::video)
            return std::make_unique<writer_output<video_writer>>(m.path, width, height, frames_per_second);
        return std::make_unique<writer_output<animation_writer>>(m.path, width, height, frames_per_second,
                                                                 m.max_width);
    }
};

}  // namespace

// Constructed once, at the first call; it holds no state, so every run can share it.
const media_writers& media_file_writers() {
    static const file_writers writers;
    return writers;
}

}  // namespace qel_host
