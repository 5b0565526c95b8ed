// The output folder of a run that writes frames: made, held by one run at a
// time, and cleared of what the earlier run there wrote.
//
//   <folder>/.qel-host-lock    the process id of the run writing there
//   <folder>/.qel-host-files   what that run wrote, one plain file name per line
//
// The lock is held from before the run's modules are made until its last
// frame is on disk, and the file removed at the end. A second run into the
// folder is refused at once, naming the first one's process. The lock is an
// flock(2) on that file, which the system drops when its process dies
// however it ends: a file left by a process that was killed is simply taken
// over (with a note naming it), never mistaken for a live run.
//
// The manifest lets the next run into the same folder remove exactly the
// files of the earlier one and nothing of anyone else's: a video made from
// frame_%04d.png after a shorter run then holds that run's frames only.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace qel_host {

constexpr const char* lock_file_name = ".qel-host-lock";
constexpr const char* manifest_file_name = ".qel-host-files";

// Makes `dir` and the folders above it if need be; false, said in one line
// on `err`, when it cannot be made or is no folder.
bool make_output_folder(const std::string& dir, std::ostream& err);

class output_lock {
public:
    ~output_lock();  // removes the lock file and lets go of it
    output_lock(const output_lock&) = delete;
    output_lock& operator=(const output_lock&) = delete;

    // Makes `dir` if need be and locks it. Null when another live run holds
    // it or the folder or the lock file cannot be made; either is said in
    // one line on `err`, and `status` is then run_invalid or run_write_failed.
    static std::unique_ptr<output_lock> take(const std::string& dir, std::ostream& err, int& status);

private:
    output_lock(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::string path_;
    int fd_;
};

// Removes the files that the folder's manifest lists (plain names only:
// nothing outside the folder), then writes a manifest of `names`, the
// files this run is about to write. Returns the frame files (frame_*.png)
// still in the folder that this run will not write: frames that no run of
// the tool listed. Throws render_error when the manifest cannot be written.
std::vector<std::string> take_over_output_folder(const std::string& dir, const std::vector<std::string>& names);

}  // namespace qel_host
