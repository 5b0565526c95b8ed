// The value types that meshes and particles are made of, and the mesh record.
//
// A mesh travels as a qel_mesh handle: one pointer to a qel_mesh_content record
// that its producer owns for its whole life and rewrites in place. Copies of the
// handle share the record; destroying a handle frees nothing.
//
// None of these value types declares a destructor, so `new T[n]` carries no
// hidden element count and an array of them may be freed by either side of
// the plug-in boundary.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dyn_array.h"

struct vector3 {
    float x, y, z;
    vector3() : x(0.0f), y(0.0f), z(0.0f) {}
    vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

struct color4 {
    float r, g, b, a;
    color4() : r(0.0f), g(0.0f), b(0.0f), a(1.0f) {}  // opaque black
    color4(double r_, double g_, double b_, double a_)
        : r(float(r_)), g(float(g_)), b(float(b_)), a(float(a_)) {}
};

// Three vertex indices; left uninitialised by default construction.
struct face3 {
    uint32_t a, b, c;
};

constexpr uint32_t mesh_array_increment = 50;

struct qel_mesh_content {
    dyn_array<vector3> vertices{mesh_array_increment};
    dyn_array<vector3> normals{mesh_array_increment};
    dyn_array<color4> colors{mesh_array_increment};
    dyn_array<vector3> texcoords{mesh_array_increment};  // (s, t, r)
    dyn_array<face3> faces{mesh_array_increment};
    dyn_array<float> spare_a{mesh_array_increment};  // never read or written
    dyn_array<float> spare_b{mesh_array_increment};  // never read or written
    int32_t trailing_word = 0;
};

struct qel_mesh {
    qel_mesh_content* content;
    qel_mesh() : content(new qel_mesh_content) {}  // a new, empty record
};

// Frees a producer's record: each of the seven arrays in field order, then the
// record itself, and sets the handle to null, so that a second release, or a
// late compute that tests the handle, finds nothing to touch. Copies of the
// handle elsewhere are not changed.
inline void release_mesh_content(qel_mesh& mesh) {
    qel_mesh_content* c = mesh.content;
    if (!c) return;
    c->vertices.clear();
    c->normals.clear();
    c->colors.clear();
    c->texcoords.clear();
    c->faces.clear();
    c->spare_a.clear();
    c->spare_b.clear();
    delete c;
    mesh.content = nullptr;
}

static_assert(sizeof(vector3) == 12 && sizeof(color4) == 16 && sizeof(face3) == 12, "value types");
static_assert(offsetof(color4, a) == 12, "color4 is r, g, b, a");
static_assert(sizeof(qel_mesh) == 8, "a mesh handle is one pointer");
static_assert(offsetof(qel_mesh_content, vertices) == 0, "mesh record layout");
static_assert(offsetof(qel_mesh_content, normals) == 24, "mesh record layout");
static_assert(offsetof(qel_mesh_content, colors) == 48, "mesh record layout");
static_assert(offsetof(qel_mesh_content, texcoords) == 72, "mesh record layout");
static_assert(offsetof(qel_mesh_content, faces) == 96, "mesh record layout");
static_assert(offsetof(qel_mesh_content, spare_a) == 120, "mesh record layout");
static_assert(offsetof(qel_mesh_content, spare_b) == 144, "mesh record layout");
static_assert(offsetof(qel_mesh_content, trailing_word) == 168, "mesh record layout");
static_assert(sizeof(qel_mesh_content) == 176, "mesh record layout");
