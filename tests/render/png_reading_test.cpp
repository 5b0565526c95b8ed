// Reading PNG files of every kind a texture may come as, and refusing the
// files that are not images, or claim more than a texture may be, before
// they cost memory or time.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/image.h"
#include "render/render_error.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using qel_host::rgba_image;

// One kind of file: its colour type, bit depth and interlace, and whether a
// transparency chunk names colour 0 (grey and RGB) or the last palette entry
// as transparent.
struct png_kind {
    const char* name;
    int color_type;
    int bit_depth;
    bool interlaced;
    bool transparency;
};

constexpr int width = 5, height = 7;  // small, odd: every interlace pass has pixels

// The sample of channel c at (x, y), in the file's bit depth: distinct enough
// that a pixel read from the wrong place shows.
unsigned sample(int x, int y, int c, int depth) {
    // Keeps the value within the bit depth: at 4 bits, x = 1 with y and c at 0 gives 37 % 16 = 5.
    // At 16 bits nothing wraps, as the largest value is 4 * 37 + 6 * 11 + 3 * 53 = 373.
    const unsigned max = (1u << depth) - 1;
    return unsigned(x * 37 + y * 11 + c * 53) % (max + 1);
}

// What a reader must give: each sample scaled to 8 bits (rounded), grey
// copied to red, green and blue, alpha 255 unless the file says otherwise.
std::vector<uint8_t> expected_rgba(const png_kind& k) {
    std::vector<uint8_t> out;
    const unsigned max = (1u << k.bit_depth) - 1;
    // Rounds v * 255 / max to the nearest whole number by adding half the divisor before dividing.
    // The 16-bit sample 214 gives (214 * 510 + 65535) / 131070 = 1, where plain division would
    // give 0. The largest product still fits 32 bits.
    auto to8 = [max](unsigned v) { return uint8_t((v * 255u * 2 + max) / (2 * max)); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t px[4] = {0, 0, 0, 255};
            switch (k.color_type) {
            case PNG_COLOR_TYPE_GRAY:
            case PNG_COLOR_TYPE_GRAY_ALPHA: {
                const unsigned g = sample(x, y, 0, k.bit_depth);
                px[0] = px[1] = px[2] = to8(g);
                if (k.color_type == PNG_COLOR_TYPE_GRAY_ALPHA) px[3] = to8(sample(x, y, 1, k.bit_depth));
                // The raw sample is compared, not the scaled one, because a transparency chunk
                // names a colour at the file's own depth. Pixel (0, 0) has sample 0, so it turns
                // transparent when the kind asks for it.
                if (k.transparency && g == 0) px[3] = 0;
                break;
            }
            case PNG_COLOR_TYPE_PALETTE: {
                const unsigned i = sample(x, y, 0, k.bit_depth);  // palette entry i is (i*10, 255-i*10, i*3)
                // At 8 bits the products pass 255 and wrap: entry 100 is (232, 23, 44). write_kind
                // narrows the same formula, so the two must change together.
                px[0] = uint8_t(i * 10), px[1] = uint8_t(255 - i * 10), px[2] = uint8_t(i * 3);
                if (k.transparency && i == max) px[3] = 0;
                break;
            }
            default: {
                bool all_zero = true;
                for (int c = 0; c < 3; ++c) {
                    px[c] = to8(sample(x, y, c, k.bit_depth));
                    // Tests unscaled samples, as for grey. In the 16-bit RGB kind, pixel (0, 0)
                    // holds 0, 53 and 106, which all scale to 0; it is still not the named colour,
                    // so its alpha stays 255.
                    all_zero = all_zero && sample(x, y, c, k.bit_depth) == 0;
                }
                if (k.color_type == PNG_COLOR_TYPE_RGBA) px[3] = to8(sample(x, y, 3, k.bit_depth));
                if (k.transparency && all_zero) px[3] = 0;
            }
            }
            out.insert(out.end(), px, px + 4);
        }
    return out;
}

int channels_of(int color_type) {
    switch (color_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGBA: return 4;
    default: return 1;
    }
}

// Writes the kind with libpng itself, samples packed as the format stores them.
void write_kind(const fs::path& path, const png_kind& k) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports an error by jumping back here with a non-zero
    // value, which fails the assertion. The jump point has to be set before the calls below.
    ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, k.bit_depth, k.color_type,
                 k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const unsigned max = (1u << k.bit_depth) - 1;
    if (k.color_type == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> palette(max + 1);
        for (unsigned i = 0; i <= max; ++i) palette[i] = {png_byte(i * 10), png_byte(255 - i * 10), png_byte(i * 3)};
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (k.transparency) {
            // A palette file gives one alpha per entry, and only the last is cleared here. Grey
            // and RGB files instead name a single colour, passed below as zero with no alpha
            // array.
            std::vector<png_byte> alpha(max + 1, 255);
            alpha[max] = 0;
            png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
        }
    } else if (k.transparency) {
        png_color_16 zero{};
        png_set_tRNS(png, info, nullptr, 0, &zero);
    }
    png_write_info(png, info);
    if (k.interlaced) png_set_interlace_handling(png);
    const int channels = channels_of(k.color_type);
    // Rounds up to whole bytes: five 1-bit samples take 1 byte, five 4-bit ones take 20 bits and
    // so 3 bytes. The rows start at zero because the packing below ORs into them.
    const size_t row_bytes = (size_t(width) * channels * k.bit_depth + 7) / 8;
    std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(row_bytes, 0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const unsigned v = sample(x, y, c, k.bit_depth);
                const size_t bit = (size_t(x) * channels + c) * k.bit_depth;
                if (k.bit_depth == 16) {
                    // PNG stores 16-bit samples high byte first: 373 becomes 0x01, 0x75.
                    rows[y][bit / 8] = png_byte(v >> 8);
                    rows[y][bit / 8 + 1] = png_byte(v & 0xff);
                } else if (k.bit_depth == 8) {
                    rows[y][bit / 8] = png_byte(v);
                } else {
                    // Smaller samples fill a byte from its high bits down. At 2 bits, x = 1 starts
                    // at bit 2 and shifts by 8 - 2 - 2 = 4; x = 4 starts at bit 8, so it opens
                    // byte 1 with a shift of 6.
                    rows[y][bit / 8] |= png_byte(v << (8 - k.bit_depth - bit % 8));
                }
            }
    // The pointers refer into rows, which must stay in place until the image is written. An
    // interlaced image is gone over once per pass, so all rows are needed at once.
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// googletest finds this through the argument's namespace and prints the name in place of the
// struct's raw bytes.
void PrintTo(const png_kind& k, std::ostream* os) { *os << k.name; }

class EveryPngKind : public ::testing::TestWithParam<png_kind> {};

TEST_P(EveryPngKind, IsReadAs8BitRgbaAsImageToolsConvertIt) {
    const png_kind& k = GetParam();
    scratch_dir dir;
    const fs::path path = dir.path / "kind.png";
    write_kind(path, k);
    const rgba_image image = qel_host::read_png(path.string());
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    const std::vector<uint8_t> expected = expected_rgba(k);
    // Byte i belongs to pixel i / 4: byte 47 is channel 3 of pixel 11, at (1, 2). The casts make a
    // failure print numbers, not characters.
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(int(image.pixels[i]), int(expected[i]))
            << "pixel (" << (i / 4) % width << ", " << (i / 4) / width << ") channel " << i % 4;
}

// Each of the five colour types comes both plain and interlaced, and the depths 1, 2, 4, 8 and 16
// all occur. The kind's name becomes part of the test's name, so names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EveryPngKind,
    ::testing::Values(png_kind{"grey_1", PNG_COLOR_TYPE_GRAY, 1, false, false},
                      png_kind{"grey_4_interlaced", PNG_COLOR_TYPE_GRAY, 4, true, false},
                      png_kind{"grey_8_transparent", PNG_COLOR_TYPE_GRAY, 8, false, true},
                      png_kind{"grey_16", PNG_COLOR_TYPE_GRAY, 16, false, false},
                      png_kind{"grey_alpha_8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
                      png_kind{"grey_alpha_16_interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false},
                      png_kind{"palette_2", PNG_COLOR_TYPE_PALETTE, 2, false, false},
                      png_kind{"palette_8_transparent_interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, true},
                      png_kind{"rgb_8", PNG_COLOR_TYPE_RGB, 8, false, false},
                      png_kind{"rgb_8_interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
                      png_kind{"rgb_16_transparent", PNG_COLOR_TYPE_RGB, 16, false, true},
                      png_kind{"rgba_8_interlaced", PNG_COLOR_TYPE_RGBA, 8, true, false},
                      png_kind{"rgba_16", PNG_COLOR_TYPE_RGBA, 16, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- files that are refused -------------------------------------------------

void put_u32(std::string& s, uint32_t v) {
    // High byte first, as PNG stores its numbers: 4096 becomes 00 00 10 00.
    for (int shift = 24; shift >= 0; shift -= 8) s += char((v >> shift) & 0xff);
}

// A chunk with its length, type, data and a right checksum.
void put_chunk(std::string& s, const char* type, const std::string& data, uint32_t declared_length) {
    // The length is written as given and not compared with data, so a test can declare a false
    // one. The checksum covers type and data but not the length, so it stays right even then.
    put_u32(s, declared_length);
    const std::string typed = std::string(type, 4) + data;
    s += typed;
    put_u32(s, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

// The signature and a header declaring w x h, 8-bit RGBA, and nothing more.
std::string header_only(uint32_t w, uint32_t h) {
    std::string s = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put_u32(ihdr, w);
    put_u32(ihdr, h);
    // The explicit length keeps the three zero bytes, the first of which would end a plain
    // literal. With width and height these five bytes make up the 13 declared.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    put_chunk(s, "IHDR", ihdr, 13);
    return s;
}

std::string what_read_says(const fs::path& path, const qel_host::png_read_limits& limits = {}) {
    try {
        qel_host::read_png(path.string(), limits);
    } catch (const qel_host::render_error& e) {
        return e.what();
    }
    return "(read)";
}

TEST(PngRefusals, AHeaderLargerThanTheLimitIsRefusedBeforeDecoding) {
    scratch_dir dir;
    struct declared {
        uint32_t w, h;
    };
    // The last two are over the limit on one side only and have few pixels, so they pass only if
    // the limit holds for each side and not for the area.
    for (const declared d : {declared{30000, 30000}, declared{60000, 60000}, declared{4097, 1}, declared{1, 8192}}) {
        const fs::path path = dir.path / "bomb.png";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is read.
        std::ofstream(path, std::ios::binary) << header_only(d.w, d.h);
        try {
            qel_host::read_png(path.string(), {4096});
            FAIL() << "read a " << d.w << "x" << d.h << " header";
        } catch (const qel_host::png_too_large& e) {
            EXPECT_EQ(e.width, d.w);
            EXPECT_EQ(e.height, d.h);
        }
    }
    // At the limit the header passes, and the file is refused for what it lacks.
    std::ofstream(dir.path / "edge.png", std::ios::binary) << header_only(4096, 4096);
    EXPECT_EQ(what_read_says(dir.path / "edge.png", {4096}),
              "cannot read " + (dir.path / "edge.png").string() + ": the file ends before its image data");
}

TEST(PngRefusals, EachRefusalNamesTheFileAndTheReasonInPlainWords) {
    scratch_dir dir;
    const fs::path& d = dir.path;
    struct refusal {
        const char* file;
        std::string bytes;
        const char* reason;
    };
    std::string huge_chunk = header_only(4, 4);
    // This is the largest length the format allows, so only the end of the file contradicts it.
    put_chunk(huge_chunk, "zTXt", "", 0x80000000u - 1);  // a length of 2^31 - 1, and no data
    std::string bad_type = header_only(4, 4);
    // Chunk types are made of letters, and these four bytes are not. The checksum is right, so the
    // type is what the refusal must rest on.
    put_chunk(bad_type, "\x04\x05\x06\x07", "", 0);
    std::string bad_crc = header_only(4, 4);
    bad_crc[bad_crc.size() - 1] ^= 0x55;
    const refusal refusals[] = {
        {"huge_chunk.png", huge_chunk, "the file is damaged (a chunk claims more data than the file holds)"},
        {"bad_type.png", bad_type, "the file is damaged (its chunks are not those of a PNG file)"},
#ifndef QEL_FUZZING  // fuzzing builds read on past checksums
        {"bad_crc.png", bad_crc, "the file is damaged (a checksum does not match its data)"},
#endif
        {"header_only.png", header_only(4, 4), "the file ends before its image data"},
        {"text.png", "hello, not a picture", "not a PNG file"},
    };
    for (const refusal& r : refusals) {
        SCOPED_TRACE(r.file);
        std::ofstream(d / r.file, std::ios::binary) << r.bytes;
        EXPECT_EQ(what_read_says(d / r.file), "cannot read " + (d / r.file).string() + ": " + r.reason);
    }
}

TEST(PngRefusals, AFolderOrAFifoIsRefusedAtOnceNotWaitedOn) {
    scratch_dir dir;
    const fs::path folder = dir.path / "looks_like.png";
    fs::create_directory(folder);
    EXPECT_EQ(what_read_says(folder), "cannot read " + folder.string() + ": it is a folder, not a PNG file");
    const fs::path fifo = dir.path / "fifo.png";
    // Opening a fifo for reading normally blocks until something opens it for writing, and nothing
    // does here; a reader that opened it that way would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(what_read_says(fifo), "cannot read " + fifo.string() + ": not a regular file");
}

}  // namespace
