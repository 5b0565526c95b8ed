#include "render/image.h"

#include <GL/glew.h>
#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/text.h"
#include "render/file_output.h"
#include "render/render_error.h"

namespace qel_host {
namespace {

// libpng reports errors by longjmp; these two functions keep that jump within
// C-style frames that own nothing, and hand the message back as text. A
// failure without a message of libpng's is a struct it could not allocate.
struct png_failure {
    char message[256] = "out of memory";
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
    try {
        bytes->append(reinterpret_cast<const char*>(data), length);
        return;
    } catch (...) {
    }
    png_error(png, "out of memory");  // outside the handler: it jumps
}

void flush_nothing(png_structp) {}

// The rows are RGBA; libpng drops each pixel's fourth byte (png_set_filler)
// and writes 8-bit RGB.
bool write_rgb_rows(std::string* bytes, int width, int height, png_bytepp rows, int compression_level,
                    png_failure* failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, store_png_error, ignore_png_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, bytes, append_png_bytes, flush_nothing);
    png_set_compression_level(png, compression_level);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// libpng's own words for what went wrong ("IDAT: invalid distance too far
// back", "[04][05][06][07]: invalid chunk type"), as a sentence a user can act
// on. The first rule that matches wins.
std::string plain_png_problem(const std::string& m) {
    struct rule {
        const char* words[3];  // any of them (the rest null)
        const char* sentence;
    };
    static const rule rules[] = {
        {{"Read Error", "Not enough image data"}, "the file ends before its image data"},
        {{"CRC"}, "the file is damaged (a checksum does not match its data)"},
        {{"exceeds user limit", "Invalid image width", "Invalid image height"},
         "the image declares a size it cannot have"},
        {{"IHDR"}, "the file is damaged (its header is not valid)"},
        {{"chunk data is too large"}, "the file is damaged (a chunk claims more data than an image may hold)"},
        {{"out of memory", "Out of memory"}, "the image is too large to hold in memory"},
        {{"IDAT"}, "the file is damaged (its compressed image data cannot be read)"},
        {{"chunk"}, "the file is damaged (its chunks are not those of a PNG file)"},
        {{"PLTE"}, "the file is damaged (its palette is not valid)"},
    };
    if (m.empty()) return "the file ends before its image data";
    for (const rule& r : rules)
        for (const char* words : r.words)
            if (words && m.find(words) != std::string::npos) return r.sentence;
    return "the file is damaged";
}

uint32_t big_endian_word(const unsigned char* b) {
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// Whether every chunk's declared length fits in the file. libpng trusts a
// length until it has read that far, holding ancillary chunks whole in
// memory, so a 44-byte file claiming a 2 GB chunk would cost 2 GB; the walk
// reads only the eight bytes of each chunk's length and type.
bool chunk_lengths_fit(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file);
    long at = 8;  // after the signature
    unsigned char head[8];
    bool fit = true;
    while (size >= 0 && at + 8 <= size) {
        if (std::fseek(file, at, SEEK_SET) != 0 || std::fread(head, 1, 8, file) != 8) break;
        const uint32_t length = big_endian_word(head);
        fit = length <= 0x7fffffffu && long(length) <= size - at - 12;
        if (!fit || std::memcmp(head + 4, "IEND", 4) == 0) break;
        at += 12 + long(length);
    }
    std::rewind(file);
    return fit;
}

// Every kind of PNG as 8-bit RGBA, the way common image tools convert:
// palette and grey expanded to RGB, grey below 8 bits widened, transparency
// chunks turned into alpha, 16-bit samples scaled to 8, alpha 255 where the
// file has none; interlaced images are put together over their passes.
void convert_to_rgba(png_structp png, png_infop info) {
    const png_byte type = png_get_color_type(png, info);
    png_set_expand(png);  // palette -> RGB, grey < 8 bits -> 8, tRNS -> alpha
    if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// Ancillary chunks are held whole in memory; nothing a texture needs is
// anywhere near this size, so a chunk that claims more is damage or an attack.
constexpr png_alloc_size_t max_png_chunk_bytes = 8u << 20;

// `rows` belongs to the caller: nothing this frame changes after setjmp may
// live in it, since a jump back leaves such locals indeterminate.
bool read_rgba_rows(std::FILE* file, const png_read_limits& limits, rgba_image* image, std::vector<png_bytep>* rows,
                    png_failure* failure) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, failure, store_png_error, ignore_png_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    if (limits.max_side > 0) png_set_user_limits(png, limits.max_side, limits.max_side);
    png_set_chunk_malloc_max(png, max_png_chunk_bytes);
    png_set_chunk_cache_max(png, 128);
#ifdef QEL_FUZZING
    // Fuzzed inputs seldom carry right checksums; reading on lets them reach the decoder.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_init_io(png, file);
    png_read_info(png, info);
    convert_to_rgba(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    try {
        image->pixels.assign(size_t(width) * size_t(height) * 4, 0);
        rows->resize(height);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    image->width = int(width);
    image->height = int(height);
    for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = image->pixels.data() + size_t(y) * size_t(width) * 4;
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// "cannot read PATH: why", the one way a reading failure is said.
render_error cannot_read(const std::string& path, const std::string& why) {
    return render_error("cannot read " + shown_path(path) + ": " + why);
}

// Opens `path` for reading without ever blocking on it: a FIFO or a device
// named as an image is refused, not waited on, and so is a folder.
std::FILE* open_image_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw cannot_read(path, std::strerror(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        throw cannot_read(path, folder ? "it is a folder, not a PNG file" : "not a regular file");
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        throw cannot_read(path, std::strerror(errno));
    }
    return file;
}

}  // namespace

void read_framebuffer(int width, int height, rgba_image& into) {
    into.width = width;
    into.height = height;
    into.pixels.resize(size_t(width) * size_t(height) * 4);  // the same storage while the size stays
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, into.pixels.data());
    glPopClientAttrib();
    // GL's rows run bottom to top; swap them in place.
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* top = into.pixels.data() + size_t(y) * row;
        std::swap_ranges(top, top + row, into.pixels.data() + size_t(height - 1 - y) * row);
    }
}

rgba_image read_framebuffer(int width, int height) {
    rgba_image image;
    read_framebuffer(width, height, image);
    return image;
}

std::string encode_png(const rgba_image& image, int compression_level) {
    if (image.width <= 0 || image.height <= 0) throw render_error("the image is empty");
    // libpng only reads the rows it is given.
    std::vector<png_bytep> rows(size_t(image.height));
    for (int y = 0; y < image.height; ++y) rows[size_t(y)] = const_cast<png_bytep>(image.at(0, y));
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
        throw render_error("cannot write " + shown_path(path) + ": " + e.what());
    }
    write_file_atomically(path, bytes);
}

rgba_image read_png(const std::string& path, const png_read_limits& limits) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(open_image_file(path), std::fclose);
    // The 8-byte signature, then the IHDR chunk (length, type, width, height,
    // big-endian): the size the header declares, read before libpng
    // allocates anything.
    png_byte head[24] = {0};
    const size_t got = std::fread(head, 1, sizeof head, file.get());
    std::rewind(file.get());
    if (got < 8 || png_sig_cmp(head, 0, 8) != 0) throw cannot_read(path, "not a PNG file");
    const uint32_t width = big_endian_word(head + 16), height = big_endian_word(head + 20);
    if (limits.max_side > 0 && got == sizeof head && std::memcmp(head + 12, "IHDR", 4) == 0 &&
        (width > uint32_t(limits.max_side) || height > uint32_t(limits.max_side)))
        throw png_too_large(path, width, height);
    if (!chunk_lengths_fit(file.get()))
        throw cannot_read(path, "the file is damaged (a chunk claims more data than the file holds)");
    rgba_image image;
    std::vector<png_bytep> rows;
    png_failure failure;
    if (!read_rgba_rows(file.get(), limits, &image, &rows, &failure))
        throw cannot_read(path, plain_png_problem(failure.message));
    return image;
}

png_too_large::png_too_large(const std::string& path, uint32_t w, uint32_t h)
    : render_error(cannot_read(path, "it is " + std::to_string(w) + "x" + std::to_string(h) + " pixels")),
      width(w), height(h) {}

rgba_image downscale(const rgba_image& source, int width, int height) {
    rgba_image out(width, height);
    if (source.width <= 0 || source.height <= 0) return out;
    for (int y = 0; y < height; ++y) {
        const int y0 = int(int64_t(y) * source.height / height);
        const int y1 = std::max(y0 + 1, int(int64_t(y + 1) * source.height / height));
        for (int x = 0; x < width; ++x) {
            const int x0 = int(int64_t(x) * source.width / width);
            const int x1 = std::max(x0 + 1, int(int64_t(x + 1) * source.width / width));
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

namespace {

// The digits 0 to 9 of the label font, 3 pixels wide and 5 high: a row per
// number, the top row first, its left pixel the highest of three bits.
constexpr int digit_width = 3, digit_height = 5;
constexpr uint8_t digit_rows[10][digit_height] = {
    {07, 05, 05, 05, 07}, {02, 06, 02, 02, 07}, {07, 01, 07, 04, 07}, {07, 01, 07, 01, 07}, {05, 05, 07, 01, 01},
    {07, 04, 07, 01, 07}, {07, 04, 07, 05, 07}, {07, 01, 01, 01, 01}, {07, 05, 07, 05, 07}, {07, 05, 07, 01, 07}};

// An opaque grey block, clipped to the image.
void fill_block(rgba_image& image, int left, int top, int width, int height, uint8_t grey) {
    for (int y = std::max(0, top); y < std::min(image.height, top + height); ++y)
        for (int x = std::max(0, left); x < std::min(image.width, left + width); ++x) {
            uint8_t* p = image.at(x, y);
            p[0] = p[1] = p[2] = grey;
            p[3] = 255;
        }
}

}  // namespace

void label_number(rgba_image& image, int left, int top, int number, int scale) {
    const std::string digits = std::to_string(std::max(0, number));
    const int count = int(digits.size());
    fill_block(image, left, top, (count * (digit_width + 1) + 1) * scale, (digit_height + 2) * scale, 0);
    for (int d = 0; d < count; ++d) {
        const uint8_t* rows = digit_rows[digits[size_t(d)] - '0'];
        const int digit_left = left + (1 + d * (digit_width + 1)) * scale;
        for (int row = 0; row < digit_height; ++row)
            for (int column = 0; column < digit_width; ++column)
                if ((rows[row] >> (digit_width - 1 - column)) & 1)
                    fill_block(image, digit_left + column * scale, top + (1 + row) * scale, scale, scale, 255);
    }
}

rgba_image make_contact_sheet(const std::vector<const rgba_image*>& frames, const sheet_layout& layout) {
    if (frames.empty()) return rgba_image();
    const rgba_image& first = *frames.front();
    for (const rgba_image* f : frames)
        if (f->width != first.width || f->height != first.height)
            throw render_error("a contact sheet needs frames of one size");
    const int count = int(frames.size());
    const int columns = std::min(count, layout.columns > 0 ? layout.columns : int(std::ceil(std::sqrt(double(count)))));
    const int rows = (count + columns - 1) / columns;
    const int thumb_w = layout.thumbnail_width > 0 ? layout.thumbnail_width : first.width;
    const int thumb_h = std::max(1, int(int64_t(thumb_w) * first.height / first.width));
    const int gap = layout.gap > 0 ? layout.gap : 0;

    rgba_image sheet(gap + columns * (thumb_w + gap), gap + rows * (thumb_h + gap));
    for (size_t i = 0; i < sheet.pixels.size(); i += 4) std::memcpy(&sheet.pixels[i], layout.background, 4);
    for (int i = 0; i < count; ++i) {
        rgba_image thumb = downscale(*frames[size_t(i)], thumb_w, thumb_h);
        if (size_t(i) < layout.labels.size()) {
            const int scale = std::max(1, thumb_w / 64);  // one font pixel per 64 pixels of tile width
            label_number(thumb, scale, scale, layout.labels[size_t(i)], scale);  // kept inside its tile
        }
        const int left = gap + (i % columns) * (thumb_w + gap);
        const int top = gap + (i / columns) * (thumb_h + gap);
        for (int y = 0; y < thumb_h; ++y)
            std::memcpy(sheet.at(left, top + y), thumb.at(0, y), size_t(thumb_w) * 4);
    }
    return sheet;
}

std::vector<int> evenly_spaced_frames(int frame_count, int wanted) {
    wanted = std::min(wanted, frame_count);  // all of them, 0 to frame_count - 1, from the formula below
    if (wanted <= 0) return {};
    if (wanted == 1) return {0};
    std::vector<int> chosen;
    for (int k = 0; k < wanted; ++k)
        chosen.push_back(int((int64_t(k) * (frame_count - 1) + (wanted - 1) / 2) / (wanted - 1)));
    return chosen;
}

}  // namespace qel_host
