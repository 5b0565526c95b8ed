// What the video and the animation writers share: the file's name, the size
// of its frames, the way a failure is said ("cannot write video PATH:
// cause"), and one worker thread that encodes the frames in the order they
// were handed over, at most `max_waiting` of them queued. (frame_writer,
// whose frames are independent files, keeps several workers of its own.)
//
//   class video_writer : public queued_writer { ... };
//   start(4, [this](rgba_image& frame) { ... encode, or throw ... }, [this] { ... close the file ... });
//   video.submit(frame);     // a copy; waits only while the queue is full
//   video.finish();          // the frames encoded, then the file closed
//
// Frames are copied into storage the queue keeps from frame to frame, so a
// submit allocates nothing once the queue is warm (a fresh megabyte per
// frame would be a fresh mapping, faulted in page by page, every frame).
//
// One thread (the frame loop) submits and finishes. The encode function
// runs on the worker only, so the state it touches needs no lock while the
// queue runs. When it throws, the message is kept as the
// first failure and the frames after it are dropped (a broken encoder cannot
// go on); submit() throws that failure as render_error from then on. The
// closing step of finish() runs all the same, so that the frames before a
// failure still make a file. The writer finishes in its destructor, before
// its encoder goes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "render/image.h"

namespace qel_host {

// The extension of the file `path` names, lower case (".mp4"), or "".
std::string lower_extension(const std::string& path);

class queued_writer {
public:
    queued_writer(const queued_writer&) = delete;
    queued_writer& operator=(const queued_writer&) = delete;

    // Queues a copy of the frame; waits while the queue is full. Throws
    // render_error for an earlier frame that failed, or after finish().
    void submit(const rgba_image& frame);
    // Every frame encoded (or dropped after a failure), then the file closed:
    // playable, or written whole. Idempotent; throws render_error with the
    // first failure (each time it is called).
    void finish();
    // Frames encoded without a failure.
    uint64_t written() const;
    const std::string& path() const { return path_; }

protected:
    using encode_function = std::function<void(rgba_image&)>;

    // `kind` is the file's kind in messages ("video"); frames are width x height.
    queued_writer(const std::string& kind, const std::string& path, int width, int height)
        : path_(path), failing_("cannot write " + kind + " " + shown_path(path)), source_width_(width), source_height_(height) {}
    ~queued_writer() { stop(); }

    // Throws "cannot write KIND PATH: cause".
    [[noreturn]] void fail(const std::string& cause) const { throw render_error(failing_ + ": " + cause); }
    // Fails with "frame N is WxH, `expected` WxH" for a frame of another size.
    void check_size(const rgba_image& frame, uint64_t n, const std::string& expected) const {
        if (frame.width != source_width_ || frame.height != source_height_)
            fail("frame " + std::to_string(n) + " is " + std::to_string(frame.width) + "x" +
                 std::to_string(frame.height) + ", " + expected + " " + std::to_string(source_width_) + "x" +
                 std::to_string(source_height_));
    }
    // The worker starts taking frames for `encode`; `close`, the closing
    // step of finish(), closes the file (what it throws counts as a failure).
    void start(size_t max_waiting, encode_function encode, std::function<void()> close);
    // For destructors: finish(), whose failure was or will be reported by a
    // caller's own finish().
    void finish_quietly() noexcept {
        try {
            finish();
        } catch (const std::exception&) {
        }
    }

private:
    // Waits until every frame handed over is encoded (or dropped), then ends
    // the worker. Idempotent.
    void stop();
    void work();

    const std::string path_;
    const std::string failing_;
    const int source_width_, source_height_;
    size_t max_waiting_ = 1;
    encode_function encode_;
    std::function<void()> close_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<rgba_image> waiting_;
    std::vector<rgba_image> spare_;  // storage of frames already encoded
    bool stopping_ = false;
    bool closed_ = false;
    uint64_t encoded_ = 0;
    std::string first_failure_;
    std::thread worker_;
};

}  // namespace qel_host
