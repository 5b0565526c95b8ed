// The host's perspective camera, set by orbiting a target point.
//
//   orbit_camera cam;               // looks at the origin from 4 units away
//   cam.elevation_deg = 90;         // straight down the -y axis
//   mat4 view = view_matrix(cam);
//   mat4 proj = projection_matrix(cam, width / float(height));
//
// Angles are in degrees, because that is how people type them. The azimuth
// turns the eye about the +y axis, starting on +z and going toward +x; the
// elevation lifts it from the xz plane toward +y. The camera's screen axes
// come straight from the two angles, so looking straight down (elevation
// +-90) is as well defined as any other view: the screen's up is then the
// direction the azimuth points away from.
//
// Matrices are column-major, the order glLoadMatrixf takes.
#pragma once

#include <string>

#include "mesh.h"

namespace qel_host {

struct mat4 {
    float m[16];  // column-major: m[4 * column + row]
};

struct orbit_camera {
    vector3 target{0.0f, 0.0f, 0.0f};
    float distance = 4.0f;
    float azimuth_deg = 30.0f;
    float elevation_deg = 25.0f;
    float fov_y_deg = 45.0f;  // vertical field of view
    float near_plane = 0.05f;
    float far_plane = 100.0f;
};

// Screen axes of the camera in world coordinates, each of unit length:
// `right` and `up` span the image plane, `forward` points from the eye
// toward the target.
struct camera_axes {
    vector3 right;
    vector3 up;
    vector3 forward;
};

camera_axes axes_of(const orbit_camera& camera);
vector3 eye_position(const orbit_camera& camera);

// World to eye coordinates (the eye at the origin looking down -z).
mat4 view_matrix(const orbit_camera& camera);
// Eye to clip coordinates, as gluPerspective builds it.
mat4 projection_matrix(const orbit_camera& camera, float aspect);

// Empty when the camera can be drawn with; otherwise what is wrong with it,
// e.g. "distance must be greater than 0 (got -1)".
std::string camera_problem(const orbit_camera& camera);

}  // namespace qel_host
