// The output folder of a run that writes frames, held by one run at a time,
// the files the run writes into it, and what it says of them:
//
//   <output>/frame_NNNN.png      every frame (four digits, more for longer runs)
//   <output>/contact_sheet.png   thumbnails of evenly spaced frames (run.contact_sheet)
//   <export dir>/INSTANCE.OUTPUT.frame_NNNN.FORMAT   a mesh or particle export
//   <output>/.qel-host-lock      the process id of the run writing there
//   <output>/.qel-host-files     what this run wrote, one plain file name per line
//   --video FILE, --animation FILE.webp   the frames as a video, an animated WebP (media_output.h)
//
//   run_outputs outputs(file, built, request, out, err);
//   if (!outputs.open()) ...;          // folders made, the earlier run's files removed
//   outputs.add_frame(frame, image);   // each frame, then write_exports(frame)
//   outputs.finish();                  // every frame on disk, then the sheet
//   ... false from any of these: return outputs.report_write_failure();
//
// A file that cannot be written (render/render_error.h's write_error) stops
// the run: the frames before it stay, nothing after it is written (said in
// one line by report_write_failure). A file-size limit fails the write
// (EFBIG) instead of ending the process with SIGXFSZ.
//
// The PNG files are encoded and written by a few worker threads while the
// next frames are drawn (render/frame_writer.h); thumbnails are made as the
// frames go by, so a long run at a large size keeps only small images for
// its sheet. A video or an animation gets every frame too, encoded on a
// thread of its own; when it cannot go on, the run stops as for a file that
// cannot be written. However the run ends, each is closed as a file that
// plays, of the frames it got. One written straight into the output folder
// is listed in the folder's manifest, as the frames are: the next run there
// replaces it, or removes it when it writes none.
//
// The lock (output_lock) is held from before the run's modules are made
// until its last frame is on disk, and the file removed at the end. A second
// run into the folder is refused at once, naming the first one's process.
// The lock is an flock(2) on that file, which the system drops when its process dies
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
#include <utility>
#include <vector>

#include "render/frame_writer.h"
#include "render/image.h"
#include "run/graph_plan.h"
#include "run/media_output.h"
#include "run/run_request.h"

namespace qel_host {

constexpr const char* lock_file_name = ".qel-host-lock";
constexpr const char* manifest_file_name = ".qel-host-files";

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

// "frame_0042.png": four digits, more when the run has more frames, so names sort in order.
std::string frame_file_name(int frame, int frame_count);

class run_outputs {
public:
    run_outputs(const graph_file& file, built_graph& built, const run_request& request, std::ostream& out,
                std::ostream& err);

    // Makes the export folder and those of the videos (the lock made the output
    // folder), takes the output folder over and opens the videos and
    // animations; false, said on `err`, when a folder or a video cannot be made.
    bool open();
    // Hands the frame to the writer, keeping its thumbnail when the sheet
    // shows it; false once a frame could not be written.
    bool add_frame(int frame, const rgba_image& image);
    // The exports asked for at `frame`, written now; false when one could not be.
    bool write_exports(int frame);
    // Every frame on disk, then the sheet; false when a file could not be written.
    bool finish();
    // After add_frame, write_exports or finish said false: "cannot write
    // <file>: <cause>; N frames kept in <dir>" on `err`; run_write_failed.
    int report_write_failure();
    // After a run stopped early: every frame drawn on disk, then the sheet of
    // those; failures are said on `err`, with `how` and the frames kept.
    void keep_what_was_drawn(const char* how);
    // After finish(): "wrote 120 frames of 512x512 to out/ (frame_0000.png ..
    // frame_0119.png)", then a line for each video and animation.
    void print_written() const;

private:
    bool finish_files();
    std::string kept_text() const;
    std::vector<std::string> files_to_write() const;

    const graph_file& file_;
    built_graph& built_;
    const run_request& request_;
    const run_settings& run_;
    const std::string& dir_;
    const std::string& export_dir_;  // the output folder unless --export-dir names another
    std::ostream& out_;
    std::ostream& err_;
    const std::vector<int> sheet_frames_;
    std::vector<std::pair<int, rgba_image>> kept_;  // thumbnails for the sheet
    std::string write_failure_;                     // the first file that could not be written, and why
    std::vector<std::unique_ptr<media_output>> media_;  // the videos and animations, in the order asked for
    frame_writer writer_;                           // last member: its threads finish first
};

}  // namespace qel_host
