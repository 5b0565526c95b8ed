// A real GLX context on the software renderer, drawing into the offscreen
// surface, and the camera maths written out by hand so that expected pixel
// positions do not come from the code under test.
#pragma once

#include <gtest/gtest.h>

#include <GL/glew.h>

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

}  // namespace pixel_test
