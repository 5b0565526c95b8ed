/*
 * Hands frames from one submitting thread to one worker through a bounded queue. submit() copies a
 * frame into recycled storage, work() encodes it outside the lock and returns the storage to
 * spare_, and finish() drains the queue, joins the worker and runs the closing step once. One
 * mutex and one condition variable serve both directions, and a non-empty first_failure_ is the
 * sign that encoding has failed.
 */
#include "render/encoding_queue.h"

#include <cctype>

#include "render/render_error.h"

namespace qel_host {

std::string lower_extension(const std::string& path) {
    const size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "out.d/frame" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

void queued_writer::start(size_t max_waiting, encode_function encode, std::function<void()> close) {
    // With a limit of 0 submit() would never find room.
    max_waiting_ = max_waiting < 1 ? 1 : max_waiting;
    encode_ = std::move(encode);
    close_ = std::move(close);
    worker_ = std::thread([this] { work(); });
}

void queued_writer::submit(const rgba_image& frame) {
    std::unique_lock<std::mutex> lock(mutex_);
    // stopping_ ends the wait too, since after finish() no worker is left to make room.
    changed_.wait(lock, [&] { return stopping_ || waiting_.size() < max_waiting_; });
    if (!first_failure_.empty()) throw render_error(first_failure_);
    if (stopping_) throw render_error(failing_ + ": a frame was handed over after the file was finished");
    rgba_image copy;
    if (!spare_.empty()) {
        copy = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();  // the worker goes on meanwhile
    // Copying without the lock keeps the limit intact: with a single submitting thread, the queue
    // can only shrink meanwhile.
    copy = frame;  // into the storage it already has, when that is large enough
    lock.lock();
    waiting_.push_back(std::move(copy));
    lock.unlock();
    changed_.notify_all();
}

void queued_writer::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Not joinable when start() never ran or the worker was already joined, so a repeated call
    // does nothing.
    if (worker_.joinable()) worker_.join();
}

void queued_writer::finish() {
    stop();
    if (!closed_) {
        // Set before the call, so that a closing step that throws is not run again by the
        // destructor.
        closed_ = true;
        try {
            close_();
        } catch (const std::exception& e) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (first_failure_.empty()) first_failure_ = e.what();
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!first_failure_.empty()) throw render_error(first_failure_);
}

uint64_t queued_writer::written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return encoded_;
}

// Takes frames until the queue is stopping and empty; after a failure the
// rest are taken and dropped, so that no submit waits on a dead encoder.
void queued_writer::work() {
    for (;;) {
        rgba_image frame;
        bool failed;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            // Empty here means stopping: frames still queued at that point are taken first.
            if (waiting_.empty()) return;
            frame = std::move(waiting_.front());
            waiting_.pop_front();
            failed = !first_failure_.empty();
        }
        changed_.notify_all();  // room in the queue
        if (failed) continue;
        std::string failure;
        try {
            encode_(frame);
        } catch (const std::exception& e) {
            failure = e.what();
            // An empty message would count as success below.
            if (failure.empty()) failure = failing_ + ": the encoder failed";
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (failure.empty()) ++encoded_;
        else first_failure_ = failure;
        if (spare_.size() < max_waiting_) spare_.push_back(std::move(frame));
    }
}

}  // namespace qel_host
