// The square of the ground plane (y = 0) around the origin, one unit wide,
// that drawing tests and test modules put in view: its corners, in the order
// they are drawn as a GL quad and meshed as two triangles (0, 1, 2; 0, 2, 3).
#pragma once

#include "mesh.h"

inline const vector3 ground_square_corners[4] = {
    {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f}};
