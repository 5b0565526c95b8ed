// The writers of the run's videos and animations: render/video_writer.h
// (FFmpeg) and render/animation_writer.h (libwebp), behind media_writers
// (run/media_output.h). Its own library, qel_host_run_media, is what links
// FFmpeg into the program.
#pragma once

#include "run/media_output.h"

namespace qel_host {

const media_writers& media_file_writers();

}  // namespace qel_host
