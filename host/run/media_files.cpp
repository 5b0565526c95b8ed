#include "run/media_files.h"

#include <sstream>

#include "render/animation_writer.h"
#include "render/video_writer.h"

namespace qel_host {
namespace {

std::string rate_text(double frames_per_second) {
    std::ostringstream text;
    text.precision(6);
    text << frames_per_second << " frames per second";
    return text.str();
}

class video_output final : public media_output {
public:
    video_output(const std::string& path, int width, int height, double frames_per_second)
        : video_(path, width, height, frames_per_second), width_(width & ~1), height_(height & ~1),
          rate_(frames_per_second) {}
    void submit(const rgba_image& frame) override { video_.submit(frame); }
    void finish() override { video_.finish(); }
    uint64_t written() const override { return video_.written(); }
    const std::string& path() const override { return video_.path(); }
    std::string summary() const override {
        return "video: " + video_.path() + " (" + frames_text(video_.written()) + " of " + std::to_string(width_) +
               "x" + std::to_string(height_) + " at " + rate_text(rate_) + ", " + video_.encoder() + ")";
    }

private:
    video_writer video_;
    const int width_, height_;
    const double rate_;
};

class animation_output final : public media_output {
public:
    animation_output(const std::string& path, int width, int height, double frames_per_second, int max_width)
        : animation_(path, width, height, frames_per_second, max_width), rate_(frames_per_second) {}
    void submit(const rgba_image& frame) override { animation_.submit(frame); }
    void finish() override { animation_.finish(); }
    uint64_t written() const override { return animation_.written(); }
    const std::string& path() const override { return animation_.path(); }
    std::string summary() const override {
        return "animation: " + animation_.path() + " (" + frames_text(animation_.written()) + " of " +
               std::to_string(animation_.width()) + "x" + std::to_string(animation_.height()) + " at " +
               rate_text(rate_) + ", looping WebP)";
    }

private:
    animation_writer animation_;
    const double rate_;
};

class file_writers final : public media_writers {
public:
    std::string problem(const media_request& m, int width, int height, double frames_per_second) const override {
        return m.what == media_request::kind::video ? video_writer::problem(m.path, width, height, frames_per_second)
                                                    : animation_writer::problem(m.path, width, height, frames_per_second);
    }
    std::unique_ptr<media_output> open(const media_request& m, int width, int height,
                                       double frames_per_second) const override {
        if (m.what == media_request::kind::video)
            return std::make_unique<video_output>(m.path, width, height, frames_per_second);
        return std::make_unique<animation_output>(m.path, width, height, frames_per_second, m.max_width);
    }
};

}  // namespace

const media_writers& media_file_writers() {
    static const file_writers writers;
    return writers;
}

}  // namespace qel_host
