// Frames drawn with several samples per pixel: a slanted edge gains
// intermediate values that one sample never gives, flat areas keep their
// bytes, the depth buffer still hides what is behind, repeated frames resolve
// to the same bytes, and a count above the driver's maximum is refused.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <string>

#include "pixel_fixture.h"
#include "render/gl_context.h"
#include "render/image.h"
#include "render/render_error.h"

namespace {

using qel_host::offscreen_gl_context;
using qel_host::offscreen_options;
using pixel_test::draw_slanted_edge_at_depth;
using pixel_test::intermediate_pixels;
using pixel_test::is_intermediate;
using qel_host::rgba_image;

// The tests draw a slanted edge into offscreen contexts made with a chosen number of samples and
// judge the bytes that read_frame gives back. Drawing and reading act on the current context, so
// slanted_edge_frame makes its own current first, which lets two contexts live side by side in one
// test. The last test draws nothing: it asks the driver for its maximum and checks the error text
// for counts outside the range.
constexpr int size = 64;

offscreen_options with_samples(int samples) {
    offscreen_options options;
    options.samples = samples;
    return options;
}

rgba_image slanted_edge_frame(offscreen_gl_context& gl) {
    gl.make_current();
    pixel_test::draw_slanted_edge_frame(size, size);
    rgba_image frame;
    gl.read_frame(frame);
    return frame;
}


TEST(MultisampledFrames, ASlantedEdgeIsSmoothedAndFlatAreasKeepTheirBytes) {
    offscreen_gl_context single(size, size), four(size, size, with_samples(4));
    EXPECT_EQ(single.samples(), 1);
    // A driver may give more samples than were asked for, so four is a lower bound.
    EXPECT_GE(four.samples(), 4);
    const rgba_image hard = slanted_edge_frame(single), smooth = slanted_edge_frame(four);
    EXPECT_EQ(intermediate_pixels(hard), 0);
    EXPECT_GT(intermediate_pixels(smooth), size / 2) << "the edge crosses every row";

    int edge_differences = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const uint8_t *a = hard.at(x, y), *b = smooth.at(x, y);
            // A pixel is near the edge when it or its left or right neighbour is intermediate in
            // the smooth frame; the bounds checks keep x - 1 and x + 1 inside the row.
            const bool near_edge = is_intermediate(b) || (x > 0 && is_intermediate(smooth.at(x - 1, y))) ||
                                   (x + 1 < size && is_intermediate(smooth.at(x + 1, y)));
            const bool same = a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
            if (!near_edge) {
                EXPECT_TRUE(same) << "flat pixel (" << x << ", " << y << ")";
            }
            edge_differences += !same;
        }
    }
    EXPECT_GT(edge_differences, size / 2);
}

TEST(MultisampledFrames, RepeatedFramesResolveToIdenticalBytes) {
    offscreen_gl_context gl(size, size, with_samples(4));
    const rgba_image first = slanted_edge_frame(gl);
    for (int repeat = 0; repeat < 3; ++repeat) EXPECT_EQ(slanted_edge_frame(gl).pixels, first.pixels) << repeat;
}

TEST(MultisampledFrames, TheDepthBufferHidesWhatIsBehind) {
    offscreen_gl_context gl(size, size, with_samples(4));
    slanted_edge_frame(gl);  // leaves the state set up and the first triangle drawn at depth 0
    glEnable(GL_DEPTH_TEST);
    // Wipes the colour and depth of the frame just drawn, so the pixel read below can come only
    // from the next two draws. The nearer one goes first: without the depth test the white one
    // would paint over it.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_slanted_edge_at_depth(-0.5f, 0.5f);  // nearer, grey
    draw_slanted_edge_at_depth(0.5f, 1.0f);   // behind it, white: hidden
    glDisable(GL_DEPTH_TEST);
    rgba_image frame;
    gl.read_frame(frame);
    // Reads (48, 60). Grey 0.5 is 127.5 of 255, so either rounding passes; white showing through
    // would give 255.
    const uint8_t* inside = frame.at(size * 3 / 4, size - 4);
    EXPECT_NEAR(inside[0], 128, 2);
}

TEST(MultisampledFrames, CountsTheDriverDoesNotOfferAreRefusedWithOneLine) {
    GLint most = 0;
    {
        offscreen_gl_context probe(8, 8);
        glGetIntegerv(GL_MAX_SAMPLES, &most);
    }
    ASSERT_GE(most, 1);
    struct refused {
        int samples;
        std::string words;
    };
    // With a maximum of 8 this tries 9 and expects "at most 8"; zero tries the lower end.
    for (const refused& r : {refused{int(most) + 1, "at most " + std::to_string(most)}, refused{0, "1 or more"}}) {
        try {
            offscreen_gl_context gl(size, size, with_samples(r.samples));
            ADD_FAILURE() << r.samples << " samples were accepted";
        } catch (const qel_host::render_error& e) {
            const std::string line = e.what();
            EXPECT_NE(line.find(r.words), std::string::npos) << line;
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        }
    }
}

}  // namespace
