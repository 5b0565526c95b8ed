// The orbit camera: where the eye sits, which way the screen axes point and
// what the two matrices do to known points, including straight-down views.
#include <gtest/gtest.h>

#include <cmath>

#include "core/camera.h"
#include "render/live_window.h"

namespace {

using qel_host::orbit_camera;

struct vec4 {
    double x, y, z, w;
};

// The matrix is stored column by column: row r, column c is m[4 * c + r]. The shift therefore sits
// in m[12], m[13] and m[14], and counts only when w is not 0.
vec4 apply(const qel_host::mat4& m, double x, double y, double z, double w = 1.0) {
    return {m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12] * w, m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13] * w,
            m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14] * w, m.m[3] * x + m.m[7] * y + m.m[11] * z + m.m[15] * w};
}

struct orbit_case {
    const char* name;
    float azimuth, elevation;
    vector3 eye_direction;  // unit vector from the target to the eye
    vector3 screen_up;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on a failure instead
// of the raw bytes.
void PrintTo(const orbit_case& c, std::ostream* os) { *os << c.name; }

class OrbitGeometry : public ::testing::TestWithParam<orbit_case> {};

TEST_P(OrbitGeometry, EyeAxesAndViewMatrixAgree) {
    const orbit_case& c = GetParam();
    orbit_camera cam;
    // The target is off the origin with three different coordinates, and the distance is not 1, so
    // a forgotten shift, swapped axis or missing scale shows up. For "right_side" the eye must be
    // at (1 + 5, 2, 3) = (6, 2, 3).
    cam.target = {1.0f, 2.0f, 3.0f};
    cam.distance = 5.0f;
    cam.azimuth_deg = c.azimuth;
    cam.elevation_deg = c.elevation;

    const vector3 eye = qel_host::eye_position(cam);
    EXPECT_NEAR(eye.x, 1.0 + 5.0 * c.eye_direction.x, 1e-5);
    EXPECT_NEAR(eye.y, 2.0 + 5.0 * c.eye_direction.y, 1e-5);
    EXPECT_NEAR(eye.z, 3.0 + 5.0 * c.eye_direction.z, 1e-5);

    const auto axes = qel_host::axes_of(cam);
    EXPECT_NEAR(axes.up.x, c.screen_up.x, 1e-6);
    EXPECT_NEAR(axes.up.y, c.screen_up.y, 1e-6);
    EXPECT_NEAR(axes.up.z, c.screen_up.z, 1e-6);
    EXPECT_NEAR(axes.forward.x, -c.eye_direction.x, 1e-6);

    // The view takes the target to (0, 0, -distance), the eye to the origin,
    // and a step along the screen's up to +y; it moves and turns only (w
    // stays 1).
    const auto view = qel_host::view_matrix(cam);
    const vec4 t = apply(view, 1, 2, 3);
    EXPECT_NEAR(t.x, 0.0, 1e-5);
    EXPECT_NEAR(t.y, 0.0, 1e-5);
    EXPECT_NEAR(t.z, -5.0, 1e-5);
    const vec4 e = apply(view, eye.x, eye.y, eye.z);
    EXPECT_NEAR(e.x, 0.0, 1e-5);
    EXPECT_NEAR(e.z, 0.0, 1e-5);
    // One unit from the target along the expected up direction. For "from_above" that is the point
    // (1, 2, 2), which must land one unit above the centre of the view.
    const vec4 u = apply(view, 1 + c.screen_up.x, 2 + c.screen_up.y, 3 + c.screen_up.z);
    EXPECT_NEAR(u.x, 0.0, 1e-5);
    EXPECT_NEAR(u.y, 1.0, 1e-5);
    // Compared exactly, not nearly: the bottom row has to be 0, 0, 0, 1 without rounding error.
    for (const vec4& p : {t, e, u}) EXPECT_EQ(p.w, 1.0);
}

// At an elevation of 90 or -90 the line of sight runs along the y axis, so (0, 1, 0) cannot serve
// as the screen's up. The azimuth alone must then decide it, which is why the two views from above
// differ only there.
INSTANTIATE_TEST_SUITE_P(
    Camera, OrbitGeometry,
    ::testing::Values(orbit_case{"front", 0, 0, {0, 0, 1}, {0, 1, 0}},
                      orbit_case{"right_side", 90, 0, {1, 0, 0}, {0, 1, 0}},
                      // Straight down: the screen's up points away from the azimuth.
                      orbit_case{"from_above", 0, 90, {0, 1, 0}, {0, 0, -1}},
                      orbit_case{"from_above_turned", 90, 90, {0, 1, 0}, {-1, 0, 0}},
                      orbit_case{"from_below", 0, -90, {0, -1, 0}, {0, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Projection, MapsTheFieldOfViewEdgesToTheViewportEdges) {
    orbit_camera cam;
    cam.fov_y_deg = 60.0f;
    cam.near_plane = 0.5f;
    cam.far_plane = 50.0f;
    const auto p = qel_host::projection_matrix(cam, 2.0f);
    const double depth = 10.0;
    // Half of the 60 degree field of view is 30 degrees, so at depth 10 the top edge is at 10 *
    // tan(30°), about 5.77. With an aspect ratio of 2 the right edge is twice as far out, about
    // 11.55.
    const double half_height = depth * std::tan(30.0 * M_PI / 180.0);
    const vec4 top = apply(p, 0, half_height, -depth);
    EXPECT_NEAR(top.y / top.w, 1.0, 1e-6);
    const vec4 right = apply(p, 2.0 * half_height, 0, -depth);
    EXPECT_NEAR(right.x / right.w, 1.0, 1e-6);
    // After the division by w, the near plane must come out at -1 and the far plane at 1, the
    // depth range OpenGL clips to.
    const vec4 near_point = apply(p, 0, 0, -0.5);
    const vec4 far_point = apply(p, 0, 0, -50.0);
    EXPECT_NEAR(near_point.z / near_point.w, -1.0, 1e-5);
    EXPECT_NEAR(far_point.z / far_point.w, 1.0, 1e-5);
}

TEST(CameraProblem, NamesWhatIsWrongAndAcceptsTheDefault) {
    EXPECT_EQ(qel_host::camera_problem(orbit_camera{}), "");
    struct bad_case {
        void (*spoil)(orbit_camera&);
        const char* message_part;
    };
    // Lambdas without captures convert to the plain function pointers of bad_case. NaN has rows of
    // its own because every ordered comparison with it is false, so a test such as "distance <= 0"
    // would let it through.
    const bad_case cases[] = {
        {[](orbit_camera& c) { c.distance = 0.0f; }, "distance must be"},
        {[](orbit_camera& c) { c.distance = NAN; }, "distance must be"},
        {[](orbit_camera& c) { c.fov_y_deg = 180.0f; }, "field of view"},
        {[](orbit_camera& c) { c.target.y = INFINITY; }, "target"},
        {[](orbit_camera& c) { c.azimuth_deg = NAN; }, "azimuth"},
        {[](orbit_camera& c) { c.far_plane = c.near_plane; }, "clip planes"},
    };
    for (const auto& bad : cases) {
        // A fresh default camera for each row, so the spoiled field is the only thing the message
        // can be about.
        orbit_camera cam;
        bad.spoil(cam);
        EXPECT_NE(qel_host::camera_problem(cam).find(bad.message_part), std::string::npos) << bad.message_part;
    }
}

TEST(SteerOrbitCamera, DragsOrbitWheelZoomsAndElevationStopsAtThePoles) {
    orbit_camera cam;
    cam.azimuth_deg = 10.0f;
    cam.elevation_deg = 80.0f;
    cam.distance = 10.0f;
    // The drag of 25 turns the azimuth by 25 * 0.4 = 10 degrees, from 10 to 0. Elevation starts at
    // 80 and must stop at 90, and two wheel steps bring the distance from 10 to 8.1.
    qel_host::steer_orbit_camera(cam, 25.0, 100.0, 2.0);
    EXPECT_FLOAT_EQ(cam.azimuth_deg, 10.0f - 25.0f * 0.4f);
    EXPECT_FLOAT_EQ(cam.elevation_deg, 90.0f);
    EXPECT_FLOAT_EQ(cam.distance, 10.0f * 0.81f);
    // The same stop at the other pole, with a drag far larger than the whole range.
    qel_host::steer_orbit_camera(cam, 0.0, -1000.0, 0.0);
    EXPECT_FLOAT_EQ(cam.elevation_deg, -90.0f);
}

}  // namespace
