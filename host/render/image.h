// Frames as images: reading the framebuffer back, PNG files and contact
// sheets.
//
//   rgba_image frame = read_framebuffer(512, 512);
//   write_png(out / "frame_0001.png", frame);
//   write_png(out / "contact_sheet.png", make_contact_sheet(chosen_frames, sheet_layout{}));
//
// Images hold 8-bit RGBA pixels, top row first. PNG files are written as
// 8-bit RGB: a rendered frame is opaque, and the framebuffer's alpha only
// records how blending went. The file appears under its name only once it is
// complete, so a failed write never leaves a partial image behind. Nothing
// that varies from run to run (no time stamp) goes into the file: the same
// pixels give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/render_error.h"

namespace qel_host {

struct rgba_image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes, rows top to bottom

    rgba_image() = default;
    rgba_image(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4, 0) {}

    uint8_t* at(int x, int y) { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// The current read buffer's pixels from (0, 0) over width x height, turned
// so that the top row comes first.
rgba_image read_framebuffer(int width, int height);
// The same into an image whose storage is kept from frame to frame.
void read_framebuffer(int width, int height, rgba_image& into);

// zlib levels for PNG files: frames are written fast (level 1 makes files
// some 10-20 % larger than level 6, zlib's own default, in a fraction of the
// time); bench/run's older synchronous output uses the default.
constexpr int fast_png_compression = 1;
constexpr int default_png_compression = 6;

// The PNG file's bytes. Throws render_error with the cause (an empty image,
// out of memory).
std::string encode_png(const rgba_image& image, int compression_level = fast_png_compression);

// Encodes and writes the file whole (under a temporary name, then renamed).
// Throws render_error naming the path and the cause when it cannot write.
void write_png(const std::string& path, const rgba_image& image, int compression_level = fast_png_compression);

// What read_png accepts beyond a well-formed file.
struct png_read_limits {
    int max_side = 0;  // above 0: a wider or taller image is refused from its header
};

// Reads a PNG of any kind (grey, grey with alpha, palette, RGB, RGBA; 1 to
// 16 bits; interlaced or not) as 8-bit RGBA, converted as common image tools
// do: alpha 255 where the file has none, transparency chunks as alpha,
// 16-bit samples scaled to 8. Throws render_error naming the path and the
// cause in plain words when the file is missing, not a regular file (a
// folder, a FIFO: never waited on), not a PNG or damaged; png_too_large when
// its header declares a side above limits.max_side, before any pixel memory
// is allocated. Chunks held in memory are bounded, so a damaged length
// cannot make it allocate gigabytes.
rgba_image read_png(const std::string& path, const png_read_limits& limits = {});

// The size a refused image's header declares.
struct png_too_large : render_error {
    png_too_large(const std::string& path, uint32_t w, uint32_t h);
    uint32_t width, height;
};

// Scales by averaging every source pixel that falls into each target pixel.
rgba_image downscale(const rgba_image& source, int width, int height);

struct sheet_layout {
    int columns = 0;           // 0: as close to square as the count allows
    int thumbnail_width = 128; // the height keeps the frames' aspect ratio
    int gap = 4;               // pixels between thumbnails and around the sheet
    uint8_t background[4] = {24, 24, 28, 255};
    std::vector<int> labels;   // empty, or a number per frame, written into its tile (label_number)
};

// A grid of thumbnails, left to right then top to bottom, in the order given.
// All frames must have one size; an empty list gives an empty image.
// Labelled, each tile carries its number in its top left corner.
rgba_image make_contact_sheet(const std::vector<const rgba_image*>& frames, const sheet_layout& layout);

// Writes `number` (0 or more) into `image` with its top left corner at
// (left, top): white digits of a built-in 3 x 5 font, each font pixel
// `scale` x `scale` pixels, on a black box one font pixel wider all round.
// What falls outside the image is left out.
void label_number(rgba_image& image, int left, int top, int number, int scale);

// Indices of `wanted` frames spread evenly over 0..frame_count-1, first and
// last included (all of them when there are no more than `wanted`).
std::vector<int> evenly_spaced_frames(int frame_count, int wanted);

}  // namespace qel_host
