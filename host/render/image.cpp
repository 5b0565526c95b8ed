#include "render/image.h"

#include <GL/glew.h>
#include <png.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "render/file_output.h"
#include "render/render_error.h"

namespace qel_host {
namespace {

// libpng reports errors by longjmp; these two functions keep that jump within
// C-style frames that own nothing, and hand the message back as text.
struct png_failure {
    char message[256] = {0};
};

void store_png_error(png_structp png, png_const_charp message) {
    auto* failure = static_cast<png_failure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void ignore_png_warning(png_structp, png_const_charp) {}

// libpng hands the encoded bytes here; a failure to keep them becomes a
// libpng error (a jump back to the setjmp in write_rgb_rows).
void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::string*>(png_get_io_ptr(png));
    bool kept = false;
    try {
        bytes->append(reinterpret_cast<const char*>(data), length);
        kept = true;
    } catch (...) {
    }
    if (!kept) png_error(png, "out of memory");
}

void flush_nothing(png_structp) {}

bool write_rgb_rows(std::string* bytes, int width, int height, png_bytepp rows, int compression_level,
                    png_failure* failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, store_png_error, ignore_png_warning);
    if (!png) {
        std::snprintf(failure->message, sizeof failure->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (!failure->message[0]) std::snprintf(failure->message, sizeof failure->message, "out of memory");
        return false;
    }
    png_set_write_fn(png, bytes, append_png_bytes, flush_nothing);
    png_set_compression_level(png, compression_level);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool read_rgba_rows(std::FILE* file, std::vector<uint8_t>* pixels, int* width, int* height, png_failure* failure) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, failure, store_png_error, ignore_png_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const png_byte depth = png_get_bit_depth(png, info);
    const png_byte type = png_get_color_type(png, info);
    if (depth != 8 || (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGBA)) {
        std::snprintf(failure->message, sizeof failure->message, "not an 8-bit RGB or RGBA image");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (type == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    *width = int(png_get_image_width(png, info));
    *height = int(png_get_image_height(png, info));
    try {
        pixels->assign(size_t(*width) * size_t(*height) * 4, 0);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    for (int y = 0; y < *height; ++y) png_read_row(png, pixels->data() + size_t(y) * size_t(*width) * 4, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

}  // namespace

void read_framebuffer(int width, int height, rgba_image& into) {
    if (into.width != width || into.height != height) {
        into.width = width;
        into.height = height;
        into.pixels.resize(size_t(width) * size_t(height) * 4);
    }
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, into.pixels.data());
    glPopClientAttrib();
    // GL's rows run bottom to top; swap them in place.
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> spare(row);
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* top = into.pixels.data() + size_t(y) * row;
        uint8_t* bottom = into.pixels.data() + size_t(height - 1 - y) * row;
        std::memcpy(spare.data(), top, row);
        std::memcpy(top, bottom, row);
        std::memcpy(bottom, spare.data(), row);
    }
}

rgba_image read_framebuffer(int width, int height) {
    rgba_image image;
    read_framebuffer(width, height, image);
    return image;
}

std::string encode_png(const rgba_image& image, int compression_level) {
    if (image.width <= 0 || image.height <= 0) throw render_error("the image is empty");
    std::vector<uint8_t> rgb(size_t(image.width) * size_t(image.height) * 3);
    for (size_t i = 0, n = size_t(image.width) * size_t(image.height); i < n; ++i) {
        rgb[3 * i] = image.pixels[4 * i];
        rgb[3 * i + 1] = image.pixels[4 * i + 1];
        rgb[3 * i + 2] = image.pixels[4 * i + 2];
    }
    std::vector<png_bytep> rows(size_t(image.height));
    for (int y = 0; y < image.height; ++y) rows[size_t(y)] = rgb.data() + size_t(y) * size_t(image.width) * 3;
    std::string bytes;
    png_failure failure;
    if (!write_rgb_rows(&bytes, image.width, image.height, rows.data(), compression_level, &failure))
        throw render_error(failure.message);
    return bytes;
}

void write_png(const std::string& path, const rgba_image& image, int compression_level) {
    std::string bytes;
    try {
        bytes = encode_png(image, compression_level);
    } catch (const render_error& e) {
        throw render_error("cannot write " + path + ": " + e.what());
    }
    write_file_atomically(path, bytes);
}

rgba_image read_png(const std::string& path) {
    file_ptr file(std::fopen(path.c_str(), "rb"));
    if (!file) throw render_error("cannot read " + path + ": " + std::strerror(errno));
    png_byte signature[8] = {0};
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        throw render_error("cannot read " + path + ": not a PNG file");
    std::rewind(file.get());
    rgba_image image;
    png_failure failure;
    if (!read_rgba_rows(file.get(), &image.pixels, &image.width, &image.height, &failure))
        throw render_error("cannot read " + path + ": " + (failure.message[0] ? failure.message : "damaged PNG"));
    return image;
}

rgba_image downscale(const rgba_image& source, int width, int height) {
    rgba_image out(width, height);
    if (source.width <= 0 || source.height <= 0) return out;
    for (int y = 0; y < height; ++y) {
        const int y0 = int(int64_t(y) * source.height / height);
        int y1 = int(int64_t(y + 1) * source.height / height);
        if (y1 <= y0) y1 = y0 + 1;
        for (int x = 0; x < width; ++x) {
            const int x0 = int(int64_t(x) * source.width / width);
            int x1 = int(int64_t(x + 1) * source.width / width);
            if (x1 <= x0) x1 = x0 + 1;
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const uint8_t* p = source.at(sx, sy);
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            const uint64_t n = uint64_t(x1 - x0) * uint64_t(y1 - y0);
            uint8_t* q = out.at(x, y);
            for (int c = 0; c < 4; ++c) q[c] = uint8_t((sum[c] + n / 2) / n);  // rounded to nearest
        }
    }
    return out;
}

rgba_image make_contact_sheet(const std::vector<const rgba_image*>& frames, const sheet_layout& layout) {
    if (frames.empty()) return rgba_image();
    const rgba_image& first = *frames.front();
    for (const rgba_image* f : frames)
        if (f->width != first.width || f->height != first.height)
            throw render_error("a contact sheet needs frames of one size");
    const int count = int(frames.size());
    int columns = layout.columns > 0 ? layout.columns : int(std::ceil(std::sqrt(double(count))));
    if (columns > count) columns = count;
    const int rows = (count + columns - 1) / columns;
    const int thumb_w = layout.thumbnail_width > 0 ? layout.thumbnail_width : first.width;
    int thumb_h = int(int64_t(thumb_w) * first.height / first.width);
    if (thumb_h < 1) thumb_h = 1;
    const int gap = layout.gap > 0 ? layout.gap : 0;

    rgba_image sheet(gap + columns * (thumb_w + gap), gap + rows * (thumb_h + gap));
    for (size_t i = 0; i < sheet.pixels.size(); i += 4) std::memcpy(&sheet.pixels[i], layout.background, 4);
    for (int i = 0; i < count; ++i) {
        const rgba_image thumb = downscale(*frames[size_t(i)], thumb_w, thumb_h);
        const int left = gap + (i % columns) * (thumb_w + gap);
        const int top = gap + (i / columns) * (thumb_h + gap);
        for (int y = 0; y < thumb_h; ++y)
            std::memcpy(sheet.at(left, top + y), thumb.at(0, y), size_t(thumb_w) * 4);
    }
    return sheet;
}

std::vector<int> evenly_spaced_frames(int frame_count, int wanted) {
    std::vector<int> chosen;
    if (frame_count <= 0 || wanted <= 0) return chosen;
    if (frame_count <= wanted || wanted == 1) {
        if (wanted == 1) return {0};
        for (int i = 0; i < frame_count; ++i) chosen.push_back(i);
        return chosen;
    }
    for (int k = 0; k < wanted; ++k)
        chosen.push_back(int((int64_t(k) * (frame_count - 1) + (wanted - 1) / 2) / (wanted - 1)));
    return chosen;
}

}  // namespace qel_host
