/*
 * Turns an orbit camera (a target, two angles and a distance) into its axes, eye position, view
 * matrix and projection matrix. The axes and the eye are derived from the same two direction
 * helpers, so they agree with the view matrix. Work is done in double and rounded to float on
 * return. camera_problem tells whether a camera is usable; the other functions do not check, so
 * call it first.
 */
#include "core/camera.h"

#include <cmath>
#include <sstream>

namespace qel_host {
namespace {

constexpr double degrees_to_radians = 3.14159265358979323846 / 180.0;

struct dvec3 {
    double x, y, z;
};

dvec3 cross(const dvec3& a, const dvec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Unit vector from the target toward the eye.
dvec3 toward_eye(const orbit_camera& c) {
    const double az = c.azimuth_deg * degrees_to_radians;
    const double el = c.elevation_deg * degrees_to_radians;
    return {std::cos(el) * std::sin(az), std::sin(el), std::cos(el) * std::cos(az)};
}

// Depends on azimuth alone, so it stays a horizontal unit vector even when looking straight up or
// down. At azimuth 0 it is +x, with the eye on the target's +z side.
dvec3 right_of(const orbit_camera& c) {
    const double az = c.azimuth_deg * degrees_to_radians;
    return {std::cos(az), 0.0, -std::sin(az)};
}

vector3 to_float(const dvec3& v) { return {float(v.x), float(v.y), float(v.z)}; }

dvec3 eye_of(const orbit_camera& c) {
    const dvec3 back = toward_eye(c);
    return {c.target.x + c.distance * back.x, c.target.y + c.distance * back.y, c.target.z + c.distance * back.z};
}

}  // namespace

camera_axes axes_of(const orbit_camera& camera) {
    const dvec3 back = toward_eye(camera);
    const dvec3 forward{-back.x, -back.y, -back.z};
    const dvec3 right = right_of(camera);
    // Right and forward are perpendicular unit vectors, so their cross product needs no
    // normalising; the order matters, as swapping them would point up downwards.
    return {to_float(right), to_float(cross(right, forward)), to_float(forward)};
}

vector3 eye_position(const orbit_camera& camera) { return to_float(eye_of(camera)); }

mat4 view_matrix(const orbit_camera& camera) {
    const dvec3 back = toward_eye(camera);  // the eye's +z axis
    const dvec3 right = right_of(camera);   // the eye's +x axis
    const dvec3 up = cross(back, right);    // the eye's +y axis
    const dvec3 eye = eye_of(camera);
    auto dot_eye = [&](const dvec3& axis) { return axis.x * eye.x + axis.y * eye.y + axis.z * eye.z; };

    // Rows are the eye's axes; the last column moves the eye to the origin.
    const dvec3 rows[3] = {right, up, back};
    mat4 v{};
    // Storage is column by column: row r of column c is m[4 * c + r]. With the target at the
    // origin, both angles 0 and distance 5, the eye is (0, 0, 5) and m[14] becomes -5, putting the
    // target 5 in front along -z.
    for (int r = 0; r < 3; ++r) {
        v.m[0 + r] = float(rows[r].x);
        v.m[4 + r] = float(rows[r].y);
        v.m[8 + r] = float(rows[r].z);
        v.m[12 + r] = float(-dot_eye(rows[r]));
    }
    v.m[15] = 1.0f;
    return v;
}

// Maps the near plane to depth -1 and the far plane to +1, as OpenGL expects. For near 1 and far
// 3, m[10] is -2 and m[14] is -3: z = -1 gives -1 / 1, and z = -3 gives 3 / 3. The aspect is width
// over height and must not be 0; camera_problem does not cover it.
mat4 projection_matrix(const orbit_camera& camera, float aspect) {
    const double f = 1.0 / std::tan(camera.fov_y_deg * degrees_to_radians / 2.0);
    const double n = camera.near_plane;
    const double fa = camera.far_plane;
    mat4 p{};
    p.m[0] = float(f / aspect);
    p.m[5] = float(f);
    p.m[10] = float((fa + n) / (n - fa));
    // Puts -z into w, so the later division by w shrinks distant things.
    p.m[11] = -1.0f;
    p.m[14] = float(2.0 * fa * n / (n - fa));
    return p;
}

// Returns the first problem found, or an empty string. Tests written as !(x > 0) also refuse NaN,
// for which every ordering comparison is false.
std::string camera_problem(const orbit_camera& c) {
    std::ostringstream out;
    auto finite = [](float v) { return std::isfinite(v); };
    if (!finite(c.target.x) || !finite(c.target.y) || !finite(c.target.z))
        out << "target must be three finite numbers";
    else if (!finite(c.azimuth_deg) || !finite(c.elevation_deg))
        out << "azimuth and elevation must be finite numbers";
    else if (!(c.distance > 0.0f) || !finite(c.distance))
        out << "distance must be a finite number greater than 0 (got " << c.distance << ")";
    else if (!(c.fov_y_deg > 0.0f && c.fov_y_deg < 180.0f))
        out << "field of view must lie strictly between 0 and 180 degrees (got " << c.fov_y_deg << ")";
    else if (!(c.near_plane > 0.0f) || !finite(c.near_plane) || !finite(c.far_plane) || !(c.far_plane > c.near_plane))
        out << "clip planes must satisfy 0 < near < far (got near " << c.near_plane << ", far " << c.far_plane << ")";
    return out.str();
}

}  // namespace qel_host
