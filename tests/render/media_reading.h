// Videos and animated WebP files read back with the libraries that wrote
// them (libavformat / libavcodec / libswscale, WebPAnimDecoder), for tests
// that check what a writer left on disk.
#pragma once

#include <string>
#include <vector>

#include "render/image.h"

namespace media_test {

struct video_contents {
    int frames = 0;  // decoded, every packet of the file
    int width = 0;
    int height = 0;
    double frames_per_second = 0;  // the stream's average rate
    std::string codec;             // libavcodec's short name: "h264", "vp9"
    qel_host::rgba_image first;    // full-range RGB, as the stream's colour tags say
};

// Throws std::runtime_error naming the step when the file does not read.
video_contents read_video(const std::string& path);

struct animation_contents {
    int width = 0;
    int height = 0;
    int loop_count = -1;                 // 0: for ever
    std::vector<int> end_timestamps_ms;  // of each frame, as WebPAnimDecoder gives them
    qel_host::rgba_image first;
};

animation_contents read_animation(const std::string& path);

// The mean of |a - b| over the colour channels (alpha left out).
double mean_colour_difference(const qel_host::rgba_image& a, const qel_host::rgba_image& b);

}  // namespace media_test
