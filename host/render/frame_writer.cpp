/*
 * Encodes PNG frames in parallel but puts them on disk in the order of submission. submit()
 * numbers each job, any free worker encodes it, and commit_in_turn() holds the result until
 * committed_ reaches its number. finish() and the destructor wait for committed_ to catch up with
 * submitted_, so each job has to advance that counter, whether its frame was written, failed or
 * was dropped.
 */
#include "render/frame_writer.h"

#include "render/file_output.h"
#include "render/render_error.h"

namespace qel_host {

frame_writer::frame_writer(int workers, size_t max_waiting, int compression_level)
    : compression_level_(compression_level), max_waiting_(max_waiting < 1 ? 1 : max_waiting) {
    // At least one worker, or nothing would empty the queue. The threads use the other members at
    // once; workers_ is declared last, so those exist by now.
    for (int i = 0; i < (workers < 1 ? 1 : workers); ++i) workers_.emplace_back([this] { work(); });
}

frame_writer::~frame_writer() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return committed_ == submitted_; });
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void frame_writer::submit(std::string path, rgba_image image) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < max_waiting_; });
    if (!first_failure_.empty()) throw write_error(first_failure_);
    // Numbered and queued under one lock, so jobs leave the queue in number order. The frame whose
    // turn is next is therefore with a worker before any later one, and waiting for a turn cannot
    // block them all.
    waiting_.push_back({submitted_++, std::move(path), std::move(image)});
    changed_.notify_all();
}

void frame_writer::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return committed_ == submitted_; });
    if (!first_failure_.empty()) throw write_error(first_failure_);
}

uint64_t frame_writer::written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

void frame_writer::work() {
    for (;;) {
        job next;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty()) return;  // stopping, and nothing left
            next = std::move(waiting_.front());
            waiting_.pop_front();
        }
        changed_.notify_all();  // room in the queue
        std::string bytes, failure;
        try {
            bytes = encode_png(next.image, compression_level_);
        } catch (const std::exception& e) {
            failure = "cannot write " + next.path + ": " + e.what();
        }
        next.image = rgba_image();  // the pixels are not needed while this frame waits its turn
        // A frame that failed to encode still takes its turn, with null bytes, or the later ones
        // would wait for ever.
        commit_in_turn(next.sequence, next.path, failure.empty() ? &bytes : nullptr, failure);
    }
}

// Writes and renames the frame once every earlier frame has had its turn,
// unless an earlier one failed.
void frame_writer::commit_in_turn(uint64_t sequence, const std::string& path, const std::string* bytes,
                                  const std::string& failure) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return committed_ == sequence; });
    std::string problem = failure;
    const bool dropped = !first_failure_.empty();
    if (bytes && !dropped) {
        // No other worker writes during this time, because committed_ still holds this frame's
        // number. With workers at frames 5 and 6, frame 6 waits until 5 has raised the counter.
        lock.unlock();  // later frames go on encoding meanwhile
        try {
            write_file_atomically(path, *bytes);
        } catch (const std::exception& e) {
            problem = e.what();
        }
        lock.lock();
    }
    // Only the first failure is kept; frames after it neither count as written nor replace its
    // message.
    if (!dropped) {
        if (problem.empty()) ++written_;
        else first_failure_ = problem;
    }
    ++committed_;
    changed_.notify_all();
}

}  // namespace qel_host
