// The run settings: the one list every place that reads, checks or describes
// a setting of a run is made from: the graph file's "run" object (and the
// camera of a render texture, read as run.camera is), the options of `run`
// and `demo`, the range checks once both have had their say, the usage text
// and the settings table of examples/README.md. A setting added here is read,
// checked and described everywhere that expands the list.
//
//   X(name, key, option, value, kind, low, high, unit, label, default, field, help)
//
// key      its key in "run"; "camera.fov" is the key "fov" of the object
//          "camera". Every setting has one.
// option   its command-line option, "" for none. Settings that share an
//          option take one value each, joined by 'x' (--size WxH).
// value    what the option's value looks like in the usage text ("" for a
//          list of words, which the usage spells out).
// kind     how the value is written and kept (run_setting_kind).
// low/high its range: whole numbers, bounded numbers and colour components
//          from low to high; other numbers strictly between them (an
//          infinite bound: none).
// unit     what the number counts, for messages: "a whole number of frames".
// label    what a range message calls the setting.
// default  the default as the usage text and the table show it; the value
//          itself is run_settings' (graph_file.h), and a test holds the two
//          together.
// field    where run_settings keeps it.
// help     what it sets, one line.
#pragma once

#include <cstddef>
#include <limits>

namespace qel_host {

// Limits of the run settings, so that a typo cannot ask for a billion frames.
constexpr int max_frames = 1000000;
constexpr int max_image_side = 8192;
constexpr int max_sheet_frames = 100;
// Far above what drivers offer (GL_MAX_SAMPLES: 4 on llvmpipe, 8 to 32 on
// graphics cards); the context the run draws with checks the driver's own.
constexpr int max_samples = 64;
constexpr double unbounded = std::numeric_limits<double>::infinity();

enum class run_setting_kind {
    folder,  // a non-empty folder name
    whole,   // a whole number (a whole-valued float such as 512.0 counts in a file)
    number,  // a finite float
    bounded, // a finite float from `low` to `high`, both included (an angle that turns over past them)
    rate,    // a float above `low` per second, kept as its inverse: seconds per frame
    point,   // three numbers ("X,Y,Z" on the command line)
    colour,  // three numbers (alpha 1) or four
    blend,   // a word of QEL_BLEND_MODES
};

#define QEL_RUN_SETTINGS(X)                                                                                           \
    X(frames, "frames", "--frames", "N", whole, 1, max_frames, "", "frames", "120", frames, "frames to render")       \
    X(pre_roll, "pre_roll", "", "N", whole, 0, max_frames, "frames", "the pre-roll", "0", pre_roll_frames,            \
      "frames the modules compute, at the run's frame delta, before the first frame is drawn, so that a "             \
      "fountain starts full")                                                                                         \
    X(rate, "rate", "--rate", "FPS", rate, 0, unbounded, "frames per second", "the rate", "60", frame_delta,          \
      "frames per second: the frame delta is 1 / rate; give this or the frame delta, not both")                       \
    X(frame_delta, "frame_delta", "--frame-delta", "SECONDS", number, 0, unbounded, "seconds",                        \
      "the frame delta", "1/60", frame_delta, "seconds per frame: the engine state's frame delta")                    \
    X(width, "width", "--size", "WxH", whole, 1, max_image_side, "pixels", "the image width", "512", width,           \
      "image size in pixels")                                                                                         \
    X(height, "height", "--size", "WxH", whole, 1, max_image_side, "pixels", "the image height", "512", height,       \
      "image size in pixels")                                                                                         \
    X(seed, "seed", "--seed", "N", whole, 0, 4294967295.0, "", "the seed", "1", seed,                                 \
      "seed of the shared random source, set before any module exists")                                               \
    X(camera_target, "camera.target", "--target", "X,Y,Z", point, -unbounded, unbounded, "", "target", "0,0,0",       \
      camera.target, "the point the orbit camera looks at")                                                           \
    X(camera_distance, "camera.distance", "--distance", "D", number, 0, unbounded, "", "distance", "4",               \
      camera.distance, "the camera's distance from its target")                                                       \
    X(camera_azimuth, "camera.azimuth", "--azimuth", "DEG", number, -unbounded, unbounded, "degrees", "azimuth",      \
      "30", camera.azimuth_deg, "the eye's turn about +y, from +z toward +x")                                         \
    X(camera_elevation, "camera.elevation", "--elevation", "DEG", bounded, -90, 90, "degrees", "elevation", "25",     \
      camera.elevation_deg, "the eye's lift from the xz plane toward +y; 90 looks straight down")                    \
    X(camera_fov, "camera.fov", "--fov", "DEG", number, 0, 180, "degrees", "field of view", "45",                     \
      camera.fov_y_deg, "the vertical field of view")                                                                 \
    X(output, "output", "--out", "DIR", folder, 0, 0, "", "the output folder",                                        \
      "out/<graph file name>/, out/demo/ for demo", output,                                                           \
      "where frame_NNNN.png and contact_sheet.png go; files that an earlier run listed in DIR/.qel-host-files "       \
      "are removed first")                                                                                            \
    X(background, "background", "", "", colour, 0, 1, "", "the background", "[0.05, 0.05, 0.08]", background,         \
      "the colour each frame is cleared to")                                                                          \
    X(blend, "blend", "--blend", "", blend, 0, 0, "", "the blending", "additive", blend,                              \
      "how particles and render outputs are blended")                                                                 \
    X(samples, "samples", "--samples", "N", whole, 1, max_samples, "samples", "the samples", "1", samples,            \
      "samples per pixel (anti-aliasing) in the frames and render textures: 1 for none, at most what the OpenGL "     \
      "driver offers (4 on llvmpipe); a count it lacks is rounded up (llvmpipe draws 2 as 4), with a note")          \
    X(contact_sheet, "contact_sheet", "--sheet", "N", whole, 0, max_sheet_frames, "frames", "the contact sheet",      \
      "12", contact_sheet_frames, "frames on the contact sheet, evenly spaced; 0 for none")

#define QEL_RUN_SETTING_ENUMERATOR(name, ...) name,
enum class run_setting { QEL_RUN_SETTINGS(QEL_RUN_SETTING_ENUMERATOR) };
#undef QEL_RUN_SETTING_ENUMERATOR

struct run_setting_info {
    run_setting id;
    const char* key;
    const char* option;  // "" for none
    const char* value;
    run_setting_kind kind;
    double low, high;
    const char* unit;
    const char* label;
    const char* shown_default;
    const char* help;
};

#define QEL_RUN_SETTING_INFO(name, key, option, value, kind, low, high, unit, label, shown_default, field, help) \
    {run_setting::name, key, option, value, run_setting_kind::kind, double(low), double(high), unit, label,     \
     shown_default, help},
constexpr run_setting_info run_setting_table[] = {QEL_RUN_SETTINGS(QEL_RUN_SETTING_INFO)};
#undef QEL_RUN_SETTING_INFO

constexpr const run_setting_info& setting_info(run_setting s) { return run_setting_table[size_t(s)]; }

}  // namespace qel_host
