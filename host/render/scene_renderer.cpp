#include "render/scene_renderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "render/render_error.h"

namespace qel_host {
namespace {

// Saves the server and client state that any draw here may change and
// restores it on the way out, exceptions included. Matrices are saved by
// value rather than pushed: a render output may itself push onto stacks
// whose guaranteed depth is only 2.
class gl_state_scope {
public:
    gl_state_scope() {
        glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT |
                     GL_POINT_BIT | GL_TEXTURE_BIT | GL_TRANSFORM_BIT | GL_POLYGON_BIT);
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glGetIntegerv(GL_MATRIX_MODE, &matrix_mode_);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview_);
        glGetFloatv(GL_PROJECTION_MATRIX, projection_);
        glGetFloatv(GL_TEXTURE_MATRIX, texture_);
    }
    ~gl_state_scope() {
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixf(texture_);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection_);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(modelview_);
        glPopClientAttrib();
        glPopAttrib();  // brings back the matrix mode too
        glMatrixMode(GLenum(matrix_mode_));
    }
    gl_state_scope(const gl_state_scope&) = delete;
    gl_state_scope& operator=(const gl_state_scope&) = delete;

private:
    GLint matrix_mode_ = GL_MODELVIEW;
    GLfloat modelview_[16];
    GLfloat projection_[16];
    GLfloat texture_[16];
};

void set_up_mesh_light() {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    const GLfloat no_global_ambient[] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, no_global_ambient);
    const GLfloat ambient[] = {mesh_light::ambient, mesh_light::ambient, mesh_light::ambient, 1.0f};
    const GLfloat diffuse[] = {mesh_light::diffuse, mesh_light::diffuse, mesh_light::diffuse, 1.0f};
    const GLfloat black[] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
    // A directional light given in eye coordinates stays fixed to the camera.
    const GLfloat direction[] = {mesh_light::eye_direction[0], mesh_light::eye_direction[1],
                                 mesh_light::eye_direction[2], 0.0f};
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glPopMatrix();
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    // The current colour (vertex colours or the base colour) is the material.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
}

// What particles and render outputs are drawn with: the frame's view, no
// lighting or culling, depth tested but not written, blended by `blend`.
void set_up_blended_drawing(const mat4& view, blend_mode blend) {
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view.m);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, blend == blend_mode::additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
}

// The unnormalised normal of the face a, b, c (counter-clockwise seen from
// the front), worked out in double so that thin faces keep their direction.
vector3 face_normal(const vector3& a, const vector3& b, const vector3& c) {
    const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
    const double wx = double(c.x) - a.x, wy = double(c.y) - a.y, wz = double(c.z) - a.z;
    return {float(uy * wz - uz * wy), float(uz * wx - ux * wz), float(ux * wy - uy * wx)};
}

// The frame's view, depth testing, the vertex array, and either the vertex
// colours `colors` (alpha-blended; no depth writes when any is translucent)
// or, with none, the base colour.
void set_up_mesh_arrays(const qel_mesh_content& mesh, const mesh_style& style, const mat4& view, const color4* colors) {
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view.m);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(vector3), mesh.vertices.data);
    if (colors) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (mesh_is_translucent(mesh, style)) glDepthMask(GL_FALSE);
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, sizeof(color4), colors);
    } else {
        glDisable(GL_BLEND);
        glColor4f(style.base_color.r, style.base_color.g, style.base_color.b, style.base_color.a);
    }
}

// The mesh's own colours, or a tinted copy of them.
const color4* colors_to_draw(const qel_mesh_content& mesh, const mesh_style& style, std::vector<color4>& tinted) {
    if (!style.tints_vertex_colors) return mesh.colors.data;
    const uint32_t n = readable_count(mesh.vertices);
    const color4& t = style.base_color;
    tinted.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const color4& c = mesh.colors.data[i];
        tinted[i] = color4(c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a);
    }
    return tinted.data();
}

// The faces of a mesh that may be drawn: `count` triangles of three indices.
struct face_list {
    const uint32_t* indices;
    uint32_t count;
};

// Faces whose three indices name existing vertices; when all of them do,
// the record's own face array is the index array.
face_list faces_in_range(const qel_mesh_content& mesh, uint32_t vertex_count, std::vector<uint32_t>& scratch) {
    const uint32_t face_count = readable_count(mesh.faces);
    if (face_count == 0) return {nullptr, 0};
    const face3* faces = mesh.faces.data;
    const auto in_range = [vertex_count](const face3& t) { return face_in_range(t, vertex_count); };
    if (std::all_of(faces, faces + face_count, in_range)) return {&faces[0].a, face_count};
    scratch.clear();
    scratch.reserve(size_t(face_count) * 3);
    for (uint32_t f = 0; f < face_count; ++f)
        if (in_range(faces[f])) scratch.insert(scratch.end(), {faces[f].a, faces[f].b, faces[f].c});
    return {scratch.data(), uint32_t(scratch.size() / 3)};
}

// No normals to light by: one normal per face, from its edges, so that the
// shape still reads as a surface rather than a silhouette.
void draw_flat_lit(const qel_mesh_content& mesh, const face_list& faces, std::vector<vector3>& positions,
                   std::vector<vector3>& normals) {
    set_up_mesh_light();
    positions.resize(size_t(faces.count) * 3);
    normals.resize(size_t(faces.count) * 3);
    const vector3* v = mesh.vertices.data;
    for (size_t corner = 0; corner < positions.size(); corner += 3) {
        const uint32_t* face = &faces.indices[corner];
        const vector3 normal = face_normal(v[face[0]], v[face[1]], v[face[2]]);
        for (size_t k = 0; k < 3; ++k) {
            positions[corner + k] = v[face[k]];
            normals[corner + k] = normal;
        }
    }
    glVertexPointer(3, GL_FLOAT, 0, positions.data());
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, normals.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(faces.count * 3));
}

}  // namespace

bool mesh_is_translucent(const qel_mesh_content& mesh) { return mesh_is_translucent(mesh, mesh_style{}); }

bool mesh_is_translucent(const qel_mesh_content& mesh, const mesh_style& style) {
    const uint32_t n = readable_count(mesh.vertices);
    if (n == 0 || readable_count(mesh.colors) < n) return false;
    if (style.tints_vertex_colors && !(style.base_color.a >= 1.0f)) return true;
    return std::any_of(mesh.colors.data, mesh.colors.data + n, [](const color4& c) { return !(c.a >= 1.0f); });
}

void scene_renderer::begin_frame(const orbit_camera& camera, int width, int height, const color4& background) {
    if (in_frame_) throw render_error("a frame is already being drawn");
    camera_ = camera;
    view_ = view_matrix(camera);
    projection_ = projection_matrix(camera, float(width) / float(height));
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(projection_.m);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(view_.m);
    in_frame_ = true;

    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(background.r, background.g, background.b, background.a);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void scene_renderer::end_frame() {
    if (!in_frame_) return;
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    in_frame_ = false;
}

mesh_draw_report scene_renderer::draw_mesh(const qel_mesh_content& mesh, const mesh_style& style) {
    mesh_draw_report report;
    const uint32_t n = readable_count(mesh.vertices);
    if (n == 0) return report;
    const bool has_normals = readable_count(mesh.normals) >= n;
    const bool has_colors = readable_count(mesh.colors) >= n;

    gl_state_scope state;
    set_up_mesh_arrays(mesh, style, view_, has_colors ? colors_to_draw(mesh, style, tinted_colors_) : nullptr);
    report.blended = has_colors;
    if (mesh.faces.count == 0) {
        glDisable(GL_LIGHTING);
        glPointSize(style.point_size);
        glDrawArrays(GL_POINTS, 0, GLsizei(n));
        report.points = n;
        return report;
    }
    const face_list faces = faces_in_range(mesh, n, face_indices_);
    report.skipped_faces = mesh.faces.count - faces.count;  // also those the storage cannot hold
    report.triangles = faces.count;
    if (faces.count == 0) return report;
    if (has_normals) {
        set_up_mesh_light();
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, sizeof(vector3), mesh.normals.data);
        glDrawElements(GL_TRIANGLES, GLsizei(faces.count * 3), GL_UNSIGNED_INT, faces.indices);
    } else if (has_colors) {
        glDisable(GL_LIGHTING);
        glDrawElements(GL_TRIANGLES, GLsizei(faces.count * 3), GL_UNSIGNED_INT, faces.indices);
    } else {
        draw_flat_lit(mesh, faces, flat_positions_, flat_normals_);
    }
    report.lit = has_normals || !has_colors;
    return report;
}

uint32_t scene_renderer::draw_particles(const qel_particlesystem& system, blend_mode blend) {
    const uint32_t n = system.particles ? readable_count(*system.particles) : 0;
    const camera_axes axes = axes_of(camera_);
    quad_positions_.clear();
    quad_colors_.clear();
    uint32_t drawn = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const qel_particle& p = system.particles->data[i];
        if (!(p.lifetime > 0.0f)) continue;
        const float fade = 1.0f - p.age / p.lifetime;
        const float edge = p.size * fade;
        const float alpha = p.color.a * fade;
        if (!(fade > 0.0f && fade <= 1.0f) || !(edge > 0.0f) || !(alpha > 0.0f) || !std::isfinite(edge)) continue;
        const float h = 0.5f * edge;
        // Corners counter-clockwise on screen: lower left, lower right, upper right, upper left.
        const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& s : signs) {
            quad_positions_.insert(quad_positions_.end(),
                                   {p.position.x + h * (s[0] * axes.right.x + s[1] * axes.up.x),
                                    p.position.y + h * (s[0] * axes.right.y + s[1] * axes.up.y),
                                    p.position.z + h * (s[0] * axes.right.z + s[1] * axes.up.z)});
            quad_colors_.insert(quad_colors_.end(), {p.color.r, p.color.g, p.color.b, alpha});
        }
        ++drawn;
    }
    if (drawn == 0) return 0;

    gl_state_scope state;
    set_up_blended_drawing(view_, blend);
    glDisable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, quad_positions_.data());
    glColorPointer(4, GL_FLOAT, 0, quad_colors_.data());
    glDrawArrays(GL_QUADS, 0, GLsizei(drawn * 4));
    return drawn;
}

void scene_renderer::draw_render_output(blend_mode blend, const std::function<void()>& render_output) {
    gl_state_scope state;
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection_.m);
    set_up_blended_drawing(view_, blend);
    glDepthFunc(GL_LEQUAL);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    render_output();
}

void scene_renderer::finish_drawing() { glFinish(); }

}  // namespace qel_host
