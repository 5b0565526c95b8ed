// Writing frames as PNG files off the frame loop.
//
//   frame_writer writer;                        // a few encoding threads
//   writer.submit(dir + "/frame_0000.png", frame);   // waits only when the queue is full
//   ...
//   writer.finish();                            // every frame on disk, or render_error
//
// Frames are encoded on worker threads, at most `max_waiting` of them queued
// (so a slow disk holds the run back instead of filling memory), and each
// file is written under a temporary name and renamed. The renames happen in
// the order of submission, so the files on disk are always a complete
// prefix of the run: frame N never exists without the frames before it.
//
// The first failure is thrown by the next submit() or by finish(), as
// write_error; the frames after it are not written, so that the prefix on
// disk stays complete and written() counts it. The destructor finishes as
// well (and keeps quiet), so that a run that stops early still has every
// frame it handed over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/image.h"

namespace qel_host {

class frame_writer {
public:
    explicit frame_writer(int workers = 2, size_t max_waiting = 4, int compression_level = fast_png_compression);
    ~frame_writer();
    frame_writer(const frame_writer&) = delete;
    frame_writer& operator=(const frame_writer&) = delete;

    // Queues `image` to be written to `path`; waits while the queue is full.
    // Throws write_error for an earlier frame that could not be written.
    void submit(std::string path, rgba_image image);
    // Waits until every submitted frame is written or dropped; throws
    // write_error with the first failure.
    void finish();
    // Frames written so far: always the first written() submitted.
    uint64_t written() const;

private:
    struct job {
        uint64_t sequence;
        std::string path;
        rgba_image image;
    };
    void work();
    void commit_in_turn(uint64_t sequence, const std::string& path, const std::string* bytes,
                        const std::string& failure);

    const int compression_level_;
    const size_t max_waiting_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<job> waiting_;
    uint64_t submitted_ = 0;
    uint64_t committed_ = 0;  // sequence of the next frame to rename
    uint64_t written_ = 0;
    bool stopping_ = false;
    std::string first_failure_;
    std::vector<std::thread> workers_;
};

}  // namespace qel_host
