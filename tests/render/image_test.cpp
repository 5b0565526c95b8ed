// PNG files, scaling and contact sheets: the pixels that go in come out, a
// failed write leaves nothing behind, and sheets put each frame in its cell.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "render/image.h"
#include "render/render_error.h"
#include "scratch_dir.h"

namespace {

using qel_host::rgba_image;

// Any stat failure reads as absent, so a path whose parent directory is missing gives false rather
// than an error.
bool exists(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

// The three colour channels follow x, y and their product, so swapped channels, a transposed image
// or a shifted row would not compare equal. Values wrap at 256: at y = 20 green is 20 * 13 = 260,
// stored as 4.
rgba_image gradient(int w, int h) {
    rgba_image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.at(x, y);
            p[0] = uint8_t(x * 7);
            p[1] = uint8_t(y * 13);
            p[2] = uint8_t(x * y);
            p[3] = uint8_t(200);  // dropped: frames are written opaque
        }
    return img;
}

TEST(Png, RoundTripKeepsRgbAndWritesOpaqueAlpha) {
    const scratch_dir scratch;
    const std::string dir = scratch.str();
    const std::string path = dir + "/frame.png";
    const rgba_image img = gradient(37, 21);  // odd sizes catch row-stride mistakes
    qel_host::write_png(path, img);
    EXPECT_FALSE(exists(path + ".partial"));
    const rgba_image back = qel_host::read_png(path);
    // The sizes are asserted rather than expected because the loop below indexes back with the
    // source's dimensions and would read past the pixels of a smaller image.
    ASSERT_EQ(back.width, 37);
    ASSERT_EQ(back.height, 21);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) {
            for (int c = 0; c < 3; ++c) ASSERT_EQ(back.at(x, y)[c], img.at(x, y)[c]) << x << "," << y;
            ASSERT_EQ(back.at(x, y)[3], 255);
        }
    // The same pixels give the same bytes.
    qel_host::write_png(dir + "/again.png", img);
    EXPECT_EQ(file_bytes(path), file_bytes(dir + "/again.png"));
}

TEST(Png, ErrorsNameTheFileAndLeaveNothingBehind) {
    const scratch_dir scratch;
    const std::string dir = scratch.str();
    const std::string missing_dir = dir + "/no/such/dir/frame.png";
    try {
        qel_host::write_png(missing_dir, gradient(4, 4));
        // FAIL returns from the test instead of throwing, so the handler below sees nothing but
        // the writer's own exception.
        FAIL() << "expected a render_error";
    } catch (const qel_host::render_error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot write " + missing_dir), std::string::npos) << e.what();
    }
    // A default-constructed image has to be refused, and the check after it makes sure the refusal
    // did not create the target.
    EXPECT_THROW(qel_host::write_png(dir + "/empty.png", rgba_image()), qel_host::render_error);
    EXPECT_FALSE(exists(dir + "/empty.png"));

    const std::string not_png = dir + "/text.png";
    // The stream is a temporary, so the text is flushed and the file closed at the end of this
    // statement, before read_png opens it.
    std::ofstream(not_png) << "hello, not a picture";
    try {
        qel_host::read_png(not_png);
        FAIL() << "expected a render_error";
    } catch (const qel_host::render_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot read " + not_png + ": not a PNG file");
    }
    // A PNG cut short is reported, not half-read.
    qel_host::write_png(dir + "/whole.png", gradient(64, 64));
    const std::string whole = file_bytes(dir + "/whole.png");
    // The first half still begins with the PNG signature, so this reaches a later failure than the
    // text file above did.
    std::ofstream(dir + "/cut.png", std::ios::binary) << whole.substr(0, whole.size() / 2);
    EXPECT_THROW(qel_host::read_png(dir + "/cut.png"), qel_host::render_error);
    EXPECT_THROW(qel_host::read_png(dir + "/absent.png"), qel_host::render_error);
}

TEST(Downscale, AveragesEachBlockRoundedToNearest) {
    rgba_image img(4, 2);
    const uint8_t values[8] = {0, 10, 100, 101, 20, 30, 200, 200};  // row 0, then row 1
    // i counts pixels in row order, four to a row, so i = 4 is (0, 1). The left 2x2 block
    // therefore holds 0, 10, 20 and 30.
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 4; ++c) img.pixels[size_t(i) * 4 + size_t(c)] = values[i];
    const rgba_image half = qel_host::downscale(img, 2, 1);
    EXPECT_EQ(half.at(0, 0)[0], 15);   // (0 + 10 + 20 + 30) / 4
    EXPECT_EQ(half.at(1, 0)[0], 150);  // (100 + 101 + 200 + 200) / 4 = 150.25
}

TEST(ContactSheet, PlacesFramesLeftToRightThenDown) {
    std::vector<rgba_image> frames;
    for (int i = 0; i < 5; ++i) {
        rgba_image f(40, 20);
        for (size_t p = 0; p < f.pixels.size(); p += 4) {
            // Red runs from 40 for the first frame to 200 for the fifth, so a sampled cell tells
            // which frame landed there.
            f.pixels[p] = uint8_t(40 * (i + 1));
            f.pixels[p + 3] = 255;
        }
        frames.push_back(f);
    }
    std::vector<const rgba_image*> chosen;
    // chosen keeps the addresses of elements of frames, so frames must be filled before this loop
    // and must not grow afterwards: a reallocation would leave the pointers dangling.
    for (const auto& f : frames) chosen.push_back(&f);
    qel_host::sheet_layout layout;
    layout.thumbnail_width = 20;
    layout.gap = 2;
    const rgba_image sheet = qel_host::make_contact_sheet(chosen, layout);
    // Five frames: three columns, two rows of 20x10 thumbnails.
    ASSERT_EQ(sheet.width, 2 + 3 * 22);
    // A cell is a thumbnail plus one gap, 22 across and 12 down, and one more gap runs along the
    // left and top, which makes the sheet 68 by 26.
    ASSERT_EQ(sheet.height, 2 + 2 * 12);
    for (int i = 0; i < 5; ++i) {
        // Samples the middle of the thumbnail, clear of its edges. Frame 4 is in column 1 of row
        // 1, so it is read at (2 + 22 + 10, 2 + 12 + 5) = (34, 19).
        const int cx = 2 + (i % 3) * 22 + 10, cy = 2 + (i / 3) * 12 + 5;
        EXPECT_EQ(sheet.at(cx, cy)[0], 40 * (i + 1)) << "frame " << i;
    }
    EXPECT_EQ(sheet.at(0, 0)[0], layout.background[0]);             // border
    EXPECT_EQ(sheet.at(2 + 2 * 22 + 10, 2 + 12 + 5)[0], layout.background[0]);  // the empty sixth cell

    // One frame of another size fails the whole sheet, while an empty list is no error and gives a
    // sheet of width 0.
    rgba_image odd(10, 10);
    chosen.push_back(&odd);
    EXPECT_THROW(qel_host::make_contact_sheet(chosen, layout), qel_host::render_error);
    EXPECT_EQ(qel_host::make_contact_sheet({}, layout).width, 0);
}

// A picture of an image's grey levels: '#' black, 'W' white, '.' anything else.
std::string picture(const rgba_image& image) {
    std::string rows;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Only red is read, so the picture says nothing about a pixel whose other channels
            // differ from it.
            const uint8_t v = image.at(x, y)[0];
            rows += v == 0 ? '#' : v == 255 ? 'W' : '.';
        }
        rows += '\n';
    }
    return rows;
}

// The level 100 is neither black nor white, so pixels that a label leaves alone show as '.' in
// picture().
rgba_image grey(int w, int h) {
    rgba_image img(w, h);
    for (size_t p = 0; p < img.pixels.size(); ++p) img.pixels[p] = 100;
    return img;
}

TEST(LabelNumber, WritesWhiteDigitsOnABlackBox) {
    // At scale 1 a digit is 3x5 with a one-pixel black margin around and between digits, so two
    // digits need a box of 2 * 4 + 1 = 9 by 7. Placed at (1, 1) in 11x9, it leaves a grey border
    // that would show any overdraw.
    rgba_image img = grey(11, 9);
    qel_host::label_number(img, 1, 1, 10, 1);
    EXPECT_EQ(picture(img),
              "...........\n"
              ".#########.\n"
              ".##W##WWW#.\n"
              ".#WW##W#W#.\n"
              ".##W##W#W#.\n"
              ".##W##W#W#.\n"
              ".#WWW#WWW#.\n"
              ".#########.\n"
              "...........\n");
}

// Every digit, as a reader sees it: the glyphs drawn here by hand, row by row.
TEST(LabelNumber, DrawsEveryDigitAsItsGlyph) {
    const char* glyphs[10][5] = {
        {"WWW", "W#W", "W#W", "W#W", "WWW"}, {"#W#", "WW#", "#W#", "#W#", "WWW"}, {"WWW", "##W", "WWW", "W##", "WWW"},
        {"WWW", "##W", "WWW", "##W", "WWW"}, {"W#W", "W#W", "WWW", "##W", "##W"}, {"WWW", "W##", "WWW", "##W", "WWW"},
        {"WWW", "W##", "WWW", "W#W", "WWW"}, {"WWW", "##W", "##W", "##W", "##W"}, {"WWW", "W#W", "WWW", "W#W", "WWW"},
        {"WWW", "W#W", "WWW", "##W", "WWW"}};
    // Ten digits take 10 * 4 + 1 = 41 columns and 5 + 2 = 7 rows, so the box fills the image
    // exactly and no '.' is expected.
    rgba_image img = grey(41, 7);
    qel_host::label_number(img, 0, 0, 1234567890, 1);
    // The number holds each digit once and still fits a 32-bit int. This array maps a printed
    // position to its glyph, with 0 last.
    const int order[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    std::string expected = std::string(41, '#') + "\n";
    for (int row = 0; row < 5; ++row) {
        expected += '#';
        for (int d : order) expected += std::string(glyphs[d][row]) + '#';
        expected += '\n';
    }
    expected += std::string(41, '#') + "\n";
    EXPECT_EQ(picture(img), expected);
}

TEST(LabelNumber, IsClippedToTheImageAndScaled) {
    rgba_image img = grey(6, 6);
    // The box starts at (2, 2) with a 2-pixel margin, and what follows is the black left part of
    // the 1's top row, so the visible 4x4 corner has no white in it.
    qel_host::label_number(img, 2, 2, 123, 2);  // far wider than the image
    EXPECT_EQ(picture(img),
              "......\n"
              "......\n"
              "..####\n"
              "..####\n"
              "..####\n"
              "..####\n");
    rgba_image nine = grey(10, 14);
    qel_host::label_number(nine, 0, 0, 9, 2);
    // A row of the picture is 10 characters and a newline, so this takes the first four rows: two
    // of margin, then the 9's top row doubled.
    EXPECT_EQ(picture(nine).substr(0, 11 * 4),
              "##########\n"
              "##########\n"
              "##WWWWWW##\n"
              "##WWWWWW##\n");
}

// A labelled sheet differs from the plain one only inside each tile's label.
TEST(ContactSheet, LabelsEachTileInItsCornerAndNothingElse) {
    const rgba_image a = grey(256, 128), b = grey(256, 128);
    qel_host::sheet_layout layout;  // 128-pixel tiles: labels at scale 2, 2 pixels in
    const rgba_image plain = qel_host::make_contact_sheet({&a, &b}, layout);
    layout.labels = {7, 10};
    const rgba_image labelled = qel_host::make_contact_sheet({&a, &b}, layout);
    ASSERT_EQ(labelled.width, plain.width);
    const int left[2] = {layout.gap, layout.gap + 128 + layout.gap}, top = layout.gap;
    // A box is scale * (4 * digits + 1) wide, so at scale 2 the 7 takes 10 pixels and the 10 takes
    // 18; both are 14 high.
    const int box_width[2] = {2 * (4 + 1), 2 * (8 + 1)}, box_height = 2 * 7;
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x) {
            bool in_a_box = false;
            for (int t = 0; t < 2; ++t)
                in_a_box = in_a_box || (x >= left[t] + 2 && x < left[t] + 2 + box_width[t] && y >= top + 2 &&
                                        y < top + 2 + box_height);
            if (!in_a_box) {
                ASSERT_EQ(labelled.at(x, y)[0], plain.at(x, y)[0]) << x << ", " << y;
            }
        }
    // The loop above would also pass if no label were drawn, so these three pixels show that both
    // were. The glyphs start 2 pixels of inset plus 2 of margin into the tile.
    EXPECT_EQ(labelled.at(left[0] + 2, top + 2)[0], 0);          // the box's corner
    EXPECT_EQ(labelled.at(left[0] + 4, top + 4)[0], 255);        // the top of the 7
    EXPECT_EQ(labelled.at(left[1] + 2 + 2 * 8, top + 4)[0], 0);  // the 10's right margin
}

TEST(EvenlySpacedFrames, IncludeFirstAndLast) {
    struct row {
        int frames, wanted;
        std::vector<int> expected;
    };
    // Ten frames in four picks give a step of 9 / 3 = 3. Asking for more than there are gives each
    // frame once, one pick gives the first, and no frames give an empty list.
    const row rows[] = {
        {10, 4, {0, 3, 6, 9}},
        {3, 8, {0, 1, 2}},
        {100, 2, {0, 99}},
        {5, 1, {0}},
        {0, 4, {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(qel_host::evenly_spaced_frames(r.frames, r.wanted), r.expected) << r.frames << " of " << r.wanted;
}

}  // namespace
