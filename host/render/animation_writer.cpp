/*
 * Turns RGBA frames into one animated WebP file. The constructor checks the settings, fixes the
 * output size, sets up libwebp's encoder and only then starts the base class's worker, which calls
 * encode() for the frames in order. write_file() runs later as the closing step of finish(), on
 * the caller's thread, after that worker has been joined. This is why the encoder and
 * frames_added_ pass from one thread to the other without a lock.
 */
#include "render/animation_writer.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/text.h"
#include "render/file_output.h"
#include "render/render_error.h"

namespace qel_host {
namespace {

// The folder part of a path: "out/a.webp" gives "out", "a.webp" gives ".", and "/a.webp" gives
// "/", where cutting at the slash would leave an empty name.
std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// What the name, the size or the rate have against an animation, or "".
std::string settings_problem(const std::string& path, int width, int height, double frames_per_second) {
    if (lower_extension(path) != ".webp") return "an animation is written as WebP: give a name ending in .webp";
    if (width < 1 || height < 1 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
        return "frames of " + std::to_string(width) + "x" + std::to_string(height) + " cannot be a WebP animation";
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. At the
    // upper limit of 1000 a frame still lasts a whole millisecond, the unit of the timestamps.
    if (!(frames_per_second > 0.0 && frames_per_second <= 1000.0))
        return "the frame rate must be above 0 and at most 1000 (got " + std::to_string(frames_per_second) + ")";
    return "";
}

int64_t timestamp_ms(uint64_t frame, double frames_per_second) {
    // Computed from the frame number rather than by adding up rounded steps, so rounding errors do
    // not pile up: at 30 frames per second frames 1, 2 and 3 start at 33, 67 and 100.
    return int64_t(std::llround(double(frame) * 1000.0 / frames_per_second));
}

}  // namespace

struct animation_writer::webp_objects {
    WebPAnimEncoder* encoder = nullptr;
    WebPConfig config;

    // Also runs when the constructor throws after webp_ is set; the encoder may still be null
    // then, which libwebp accepts.
    ~webp_objects() { WebPAnimEncoderDelete(encoder); }
};

std::string animation_writer::problem(const std::string& path, int width, int height, double frames_per_second) {
    const std::string cause = settings_problem(path, width, height, frames_per_second);
    return cause.empty() ? "" : "cannot write animation " + shown_path(path) + ": " + cause;
}

animation_writer::animation_writer(const std::string& path, int width, int height, double frames_per_second,
                                   int max_width, size_t max_waiting)
    : queued_writer("animation", path, width, height), frames_per_second_(frames_per_second) {
    const std::string cause = settings_problem(path, width, height, frames_per_second);
    if (!cause.empty()) fail(cause);
    if (access(folder_of(path).c_str(), W_OK) != 0)
        fail(std::string("cannot write into its folder: ") + std::strerror(errno));
    // The height follows the width's ratio: 1920x1080 with max_width 256 becomes 256x144. A very
    // flat frame keeps one row: 1000x1 would round to a height of 0.
    width_ = max_width > 0 && width > max_width ? max_width : width;
    height_ = width_ == width ? height : std::max(1, int(std::lround(double(height) * width_ / width)));

    webp_ = std::make_unique<webp_objects>();
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&webp_->config))
        fail("the installed libwebp does not match its headers");
    options.anim_params.loop_count = 0;  // for ever
    webp_->config.quality = animation_quality;
    webp_->config.method = 4;
    webp_->encoder = WebPAnimEncoderNew(width_, height_, &options);
    if (!webp_->encoder) fail("out of memory");
    // Last, because the worker may call encode() at once and needs the encoder, its settings and
    // the output size in place.
    start(max_waiting, [this](rgba_image& frame) { encode(frame); }, [this] { write_file(); });
}

// Finishing has to happen here: the base destructor runs only after webp_ is gone, while the
// worker and write_file() still use it.
animation_writer::~animation_writer() { finish_quietly(); }

void animation_writer::encode(rgba_image& frame) {
    check_size(frame, frames_added_, "the animation's frames");
    // Comparing widths is enough, as height_ differs from the source height only when the width
    // does.
    const rgba_image& small = frame.width == width_ ? frame : (frame = downscale(frame, width_, height_));
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) fail("the installed libwebp does not match its headers");
    picture.use_argb = 1;
    picture.width = width_;
    picture.height = height_;
    const bool imported = WebPPictureImportRGBX(&picture, small.pixels.data(), width_ * 4);  // alpha ignored
    const bool added = imported && WebPAnimEncoderAdd(webp_->encoder, &picture,
                                                      int(timestamp_ms(frames_added_, frames_per_second_)), &webp_->config);
    // Freed before either failure is thrown, so that an exception does not leak the picture.
    WebPPictureFree(&picture);
    if (!imported) fail("out of memory");
    if (!added) fail(WebPAnimEncoderGetError(webp_->encoder));
    ++frames_added_;
}

// The last frame's end, then the frames put together into one file (none
// without a frame).
void animation_writer::write_file() {
    if (frames_added_ == 0) return;
    WebPData data;
    WebPDataInit(&data);
    // The start time of the frame after the last one, passed with a null picture, marks the end:
    // 40 frames at 20 per second end at 2000 ms.
    const int end = int(timestamp_ms(frames_added_, frames_per_second_));
    const bool assembled = WebPAnimEncoderAdd(webp_->encoder, nullptr, end, nullptr) &&
                           WebPAnimEncoderAssemble(webp_->encoder, &data);
    std::string bytes;
    if (assembled) bytes.assign(reinterpret_cast<const char*>(data.bytes), data.size);
    WebPDataClear(&data);
    if (!assembled) fail(WebPAnimEncoderGetError(webp_->encoder));
    write_file_atomically(path(), bytes);  // its own message names the file
}

}  // namespace qel_host
