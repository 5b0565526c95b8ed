// One run at a time in an output folder: the run holds a lock on
//
//   <folder>/.qel-host-lock   the process id of the run writing there
//
// from before its modules are made until its last frame is on disk, and
// removes the file at the end. A second run into the folder is refused at
// once, naming the first one's process. The lock is an flock(2) on that
// file, which the system drops when its process dies however it ends: a
// file left by a process that was killed is simply taken over (with a note
// naming it), never mistaken for a live run.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace qel_host {

constexpr const char* lock_file_name = ".qel-host-lock";

class output_lock {
public:
    ~output_lock();  // removes the lock file and lets go of it
    output_lock(const output_lock&) = delete;
    output_lock& operator=(const output_lock&) = delete;

    // Makes `dir` if need be and locks it. Null when another live run holds
    // it or the lock file cannot be made; either is said in one line on
    // `err`, and `status` is then run_invalid or run_write_failed.
    static std::unique_ptr<output_lock> take(const std::string& dir, std::ostream& err, int& status);

private:
    output_lock(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::string path_;
    int fd_;
};

}  // namespace qel_host
