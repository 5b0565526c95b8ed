// One worker thread that encodes frames in the order they were handed over,
// at most `max_waiting` of them queued: what the video and the animation
// writers share. (frame_writer, whose frames are independent files, keeps
// several workers of its own.)
//
//   encoding_queue queue("cannot write video out/a.mp4", 4, [&](rgba_image& frame) { ... encode, or throw ... });
//   queue.submit(frame);     // a copy; waits only while the queue is full
//   queue.finish([&] { ... close the file ... });   // the frames encoded, then the file closed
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
// failure still make a file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/image.h"

namespace qel_host {

class encoding_queue {
public:
    using encode_function = std::function<void(rgba_image&)>;

    // `failing` starts the queue's own messages ("cannot write video
    // out/a.mp4"); those of the encode function are taken as they are.
    encoding_queue(std::string failing, size_t max_waiting, encode_function encode);
    ~encoding_queue();  // stop()
    encoding_queue(const encoding_queue&) = delete;
    encoding_queue& operator=(const encoding_queue&) = delete;

    // Queues a copy of the frame; waits while the queue is full. Throws
    // render_error with the first failure, or when the queue was stopped.
    void submit(const rgba_image& frame);
    // Waits until every frame handed over is encoded (or dropped after a
    // failure), then ends the worker. Idempotent; never throws.
    void stop();
    // stop(), then `close` on the first call only (what it throws counts as
    // a failure); throws render_error with the first failure, on every call.
    void finish(const std::function<void()>& close);
    // Frames encoded without a failure.
    uint64_t encoded() const;

private:
    void work();

    const std::string failing_;
    const size_t max_waiting_;
    const encode_function encode_;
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

// The extension of the file `path` names, lower case (".mp4"), or "".
std::string lower_extension(const std::string& path);

// What the video and the animation writers share: the file's name, the size
// of its frames, the queue that encodes them, and the way a failure is said
// ("cannot write video PATH: cause"). The writer finishes the queue in its
// destructor, before its encoder goes.
class queued_writer {
public:
    queued_writer(const queued_writer&) = delete;
    queued_writer& operator=(const queued_writer&) = delete;

    // Queues a copy of the frame. Throws render_error for an earlier frame
    // that failed.
    void submit(const rgba_image& frame) { queue_->submit(frame); }
    // Every frame encoded, then the file closed: playable, or written whole.
    // Idempotent; throws render_error with the first failure (each time it
    // is called).
    void finish() { queue_->finish(close_); }
    // Frames encoded so far.
    uint64_t written() const { return queue_->encoded(); }
    const std::string& path() const { return path_; }

protected:
    // `kind` is the file's kind in messages ("video"); frames are width x height.
    queued_writer(const std::string& kind, const std::string& path, int width, int height)
        : path_(path), failing_("cannot write " + kind + " " + path), source_width_(width), source_height_(height) {}
    ~queued_writer() = default;

    // Throws "cannot write KIND PATH: cause".
    [[noreturn]] void fail(const std::string& cause) const { throw render_error(failing_ + ": " + cause); }
    // Fails with "frame N is WxH, `expected` WxH" for a frame of another size.
    void check_size(const rgba_image& frame, uint64_t n, const std::string& expected) const {
        if (frame.width != source_width_ || frame.height != source_height_)
            fail("frame " + std::to_string(n) + " is " + std::to_string(frame.width) + "x" +
                 std::to_string(frame.height) + ", " + expected + " " + std::to_string(source_width_) + "x" +
                 std::to_string(source_height_));
    }
    // The worker starts taking frames for `encode`; `close` closes the file.
    void start(size_t max_waiting, encoding_queue::encode_function encode, std::function<void()> close) {
        queue_ = std::make_unique<encoding_queue>(failing_, max_waiting, std::move(encode));
        close_ = std::move(close);
    }
    // For destructors: finish(), whose failure was or will be reported by a
    // caller's own finish().
    void finish_quietly() noexcept {
        try {
            finish();
        } catch (const std::exception&) {
        }
    }

    const std::string path_;
    const std::string failing_;
    const int source_width_, source_height_;
    std::unique_ptr<encoding_queue> queue_;
    std::function<void()> close_;
};

}  // namespace qel_host
