// A real GLX context on the software renderer, drawing into the offscreen
// surface, and the camera maths written out by hand so that expected pixel
// positions do not come from the code under test.
#pragma once

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/camera.h"
#include "render/gl_context.h"
#include "render/image.h"
#include "render/scene_renderer.h"

namespace pixel_test {

constexpr int image_size = 256;

// Looking straight down at the origin from `distance` above it, with a
// vertical field of view of `fov_deg`.
inline qel_host::orbit_camera camera_from_above(float distance = 4.0f, float fov_deg = 45.0f) {
    qel_host::orbit_camera cam;
    cam.target = {0.0f, 0.0f, 0.0f};
    cam.distance = distance;
    cam.azimuth_deg = 0.0f;
    cam.elevation_deg = 90.0f;
    cam.fov_y_deg = fov_deg;
    return cam;
}

struct pixel_position {
    double column;  // from the left edge
    double row;     // from the top edge
};

// Where a point (x, 0, z) of the ground plane lands in a square image seen by
// camera_from_above: the screen's right is +x and its up is -z; a point at
// depth d in front of the eye lands at x * f / d in normalised coordinates,
// with f = 1 / tan(fov / 2).
inline pixel_position project_ground_point(double x, double z, double distance, double fov_deg, int size) {
    const double f = 1.0 / std::tan(fov_deg * M_PI / 360.0);
    const double ndc_x = x * f / distance;
    const double ndc_y = -z * f / distance;
    return {(ndc_x + 1.0) * 0.5 * size, (1.0 - ndc_y) * 0.5 * size};
}

// One offscreen context of size x size shared by a whole test suite
// (creating one costs more than the drawing does), current in every test.
template <int size>
class suite_gl_context : public ::testing::Test {
protected:
    static void SetUpTestSuite() { context_ = std::make_unique<qel_host::offscreen_gl_context>(size, size); }
    static void TearDownTestSuite() { context_.reset(); }

    void SetUp() override { context_->make_current(); }

    static inline std::unique_ptr<qel_host::offscreen_gl_context> context_;
};

// The shared context with the host's scene drawing: begin a frame, draw,
// finish and read the image back.
class gl_pixels : public suite_gl_context<image_size> {
protected:
    void begin(const qel_host::orbit_camera& cam, const color4& background = color4(0, 0, 0, 1)) {
        scene_.begin_frame(cam, image_size, image_size, background);
    }
    qel_host::rgba_image finish() {
        scene_.end_frame();
        return qel_host::read_framebuffer(image_size, image_size);
    }

    qel_host::scene_renderer scene_;
};

struct rgb {
    int r, g, b;
};

inline rgb pixel_at(const qel_host::rgba_image& img, const pixel_position& p) {
    const uint8_t* q = img.at(int(p.column), int(p.row));
    return {q[0], q[1], q[2]};
}

inline ::testing::AssertionResult near_rgb(const rgb& got, const rgb& want, int tolerance = 2) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}

inline int to_byte(double v) { return int(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255.0)); }

// Clip space straight through: a grey triangle whose long side runs from the
// lower left corner to the upper middle, across pixel rows at a slant, so
// that about half the pixels it crosses are partly covered.
inline void draw_slanted_edge_at_depth(float depth, float grey) {
    glColor3f(grey, grey, grey);
    glBegin(GL_TRIANGLES);
    glVertex3f(-1.0f, -1.0f, depth);
    glVertex3f(0.1f, 1.0f, depth);
    glVertex3f(1.0f, -1.0f, depth);
    glEnd();
}

// The white triangle on black, into whatever is bound, width x height.
inline void draw_slanted_edge_frame(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_slanted_edge_at_depth(0.0f, 1.0f);
}

// A pixel of the slanted edge's frame that is neither black nor white: only
// partly covered pixels drawn with several samples give one.
inline bool is_intermediate(const uint8_t* p) { return p[0] > 8 && p[0] < 247; }

inline int intermediate_pixels(const qel_host::rgba_image& frame) {
    int count = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) count += is_intermediate(frame.at(x, y));
    return count;
}

// How a picture drawn with several samples per pixel differs from the same
// picture drawn with one. A pixel of a flat area of the one-sample picture
// (all within two pixels of it the same colour: background, the inside of
// a shape) has nothing to smooth and must keep its colour; an edge's may
// change.
struct sampling_difference {
    int at_edges = 0;       // pixels near an edge whose colour changed
    int in_flat_areas = 0;  // pixels of flat areas whose colour changed
};

inline bool same_rgb(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

inline sampling_difference sampling_difference_of(const qel_host::rgba_image& one, const qel_host::rgba_image& several) {
    sampling_difference d;
    for (int y = 0; y < one.height; ++y)
        for (int x = 0; x < one.width; ++x) {
            bool flat = true;
            for (int v = std::max(0, y - 2); v <= std::min(one.height - 1, y + 2); ++v)
                for (int u = std::max(0, x - 2); u <= std::min(one.width - 1, x + 2); ++u)
                    flat = flat && same_rgb(one.at(u, v), one.at(x, y));
            if (!same_rgb(one.at(x, y), several.at(x, y))) ++(flat ? d.in_flat_areas : d.at_edges);
        }
    return d;
}

}  // namespace pixel_test
