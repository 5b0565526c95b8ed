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

// Reads an 8-bit RGB or RGBA PNG (alpha 255 when the file has none).
// Throws render_error naming the path when the file is missing or not such
// a PNG.
rgba_image read_png(const std::string& path);

// Scales by averaging every source pixel that falls into each target pixel.
rgba_image downscale(const rgba_image& source, int width, int height);

struct sheet_layout {
    int columns = 0;           // 0: as close to square as the count allows
    int thumbnail_width = 128; // the height keeps the frames' aspect ratio
    int gap = 4;               // pixels between thumbnails and around the sheet
    uint8_t background[4] = {24, 24, 28, 255};
};

// A grid of thumbnails, left to right then top to bottom, in the order given.
// All frames must have one size; an empty list gives an empty image.
rgba_image make_contact_sheet(const std::vector<const rgba_image*>& frames, const sheet_layout& layout);

// Indices of `wanted` frames spread evenly over 0..frame_count-1, first and
// last included (all of them when there are no more than `wanted`).
std::vector<int> evenly_spaced_frames(int frame_count, int wanted);

}  // namespace qel_host
