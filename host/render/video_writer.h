// Frames written as a video file, encoded off the frame loop.
//
//   video_writer video("out/demo.mp4", 512, 512, 20.0);   // the file is open, its header written
//   video.submit(frame);      // per frame: waits only when the encoder is `max_waiting` frames behind
//   ...
//   video.finish();           // end of the run, or when it stops early: a playable file, or render_error
//
// The container follows the file's extension, and the encoder is the best
// one this FFmpeg (libavformat, libavcodec, libswscale) offers for it:
//
//   .mp4 .mov .mkv   H.264 (libx264 first, then any other H.264 encoder), else MPEG-4 part 2
//   .webm            VP9 (libvpx-vp9 first), else VP8
//
// The file is written as the frames are encoded, in pieces that play
// without the end of the file: MP4 and QuickTime files are fragmented (a
// fragment from every key frame, at least one a second), Matroska and WebM
// are written cluster by cluster. A process killed outright (SIGKILL, a
// crash) leaves a file that FFmpeg and browsers play up to its last whole
// piece; the frames still in the encoder or in a piece not yet written
// (about a second's worth) are lost.
//
// Frames are RGBA images of the size given (their alpha is ignored: a
// frame is opaque), converted to 4:2:0 YUV with swscale (BT.709, limited
// range, tagged so in the stream) and stamped at the frame rate, frame N at
// N / rate seconds. 4:2:0 needs even sides: an odd width or height loses its
// last column or row.
//
// Conversion and encoding run on one worker thread (render/encoding_queue.h).
// finish() lets it end, drains the encoder and writes the container's
// trailer, so the file plays with every frame handed over; the destructor
// does the same (quietly), so a run that stops on an error or an interruption
// still leaves a playable file of its frames so far. After an encoding
// failure the frames that follow are dropped and the file is still closed
// properly.
//
// Every failure is a render_error of one line naming the file and the cause:
// "cannot write video out/a.gif: unknown video extension '.gif' (use .mp4,
// .mov, .mkv or .webm)", "... No such file or directory", "... this FFmpeg
// has no encoder for H.264 or MPEG-4 part 2 (install libavcodec with
// libx264)". The constructor throws those it can see before any frame.
// FFmpeg's own log lines are kept off standard error (the first video_writer
// installs a quiet log callback for the process); its last error message is
// added to ours.
#pragma once

#include <memory>
#include <string>

#include "render/encoding_queue.h"

namespace qel_host {

class video_writer : public queued_writer {
public:
    video_writer(const std::string& path, int width, int height, double frames_per_second, size_t max_waiting = 4);

    // Why such a video could not be written, in the constructor's words, or
    // "" when it can: the extension, the size, the rate and an encoder that
    // opens at them, all without touching the file (whose folder the caller
    // checks), so that a run can refuse a video before it starts.
    static std::string problem(const std::string& path, int width, int height, double frames_per_second);

    ~video_writer();

    // The encoder chosen, by FFmpeg's name ("libx264", "libvpx-vp9", ...).
    const std::string& encoder() const { return encoder_; }

private:
    struct ffmpeg_objects;
    void encode(rgba_image& frame);

    std::string encoder_;
    std::unique_ptr<ffmpeg_objects> av_;
};

}  // namespace qel_host
