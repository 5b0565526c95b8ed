#include "sprite_renderer.h"

#include <GL/gl.h>

#include <cmath>

namespace sprite_renderer {
float view_matrix[16];
vector3 corner_a;
vector3 corner_b;
}  // namespace sprite_renderer

namespace {

constexpr const char* sprites_path = "renderers;particlesystems;sprites";
constexpr const char* sprites_input_spec = "particlesystem:particlesystem,texture:texture";
constexpr const char* sprites_output_spec = "render_out:render";
constexpr const char* sprites_kind = "render";

constexpr float default_alpha = 1.0f;
constexpr float default_size = 1.0f;
constexpr float default_angle = 0.0f;  // turns

// Keeps only the 3x3 part of a column-major GL matrix (no translation, no
// projective row) and makes its three columns unit length, which removes
// any scale. A zero column stays zero: dividing it by its length would make
// every sprite corner NaN.
void strip_to_unit_rotation(float m[16]) {
    m[3] = m[7] = m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
    for (int column = 0; column < 12; column += 4) {
        float* c = m + column;
        const float length =
            float(std::sqrt(double(c[0]) * c[0] + double(c[1]) * c[1] + double(c[2]) * c[2]));
        if (length == 0.0f) continue;
        const double inverse = 1.0 / length;
        for (int k = 0; k < 3; ++k) c[k] = float(c[k] * inverse);
    }
}

// Component i of m's upper 3x3 transposed times v (plus m[4i + 3], which the
// stripping has made 0).
vector3 transposed_times(const float m[16], double x, double y, double z) {
    float out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = float(m[4 * i] * x + m[4 * i + 1] * y + m[4 * i + 2] * z + m[4 * i + 3]);
    return vector3(out[0], out[1], out[2]);
}

// 1 - age / lifetime. A lifetime of 0 makes it NaN or infinite; such a
// particle is drawn as if at the end of its life (factor 0: no alpha, no
// size), so no NaN or infinite vertex reaches GL.
double fade_factor(const qel_particle& pt) {
    const double f = 1.0 - double(pt.age) / double(pt.lifetime);
    return std::isfinite(f) ? f : 0.0;
}

}  // namespace

void qel_module_plugin::describe(qel_module_description& info) {
    info.module_path = sprites_path;
    info.input_spec = sprites_input_spec;
    info.output_spec = sprites_output_spec;
    info.component_kind = sprites_kind;
}

void qel_module_plugin::declare_parameters(qel_param_list& in, qel_param_list& out) {
    declared = true;
    particlesystem_param = create_parameter_as<qel_param_particlesystem>(in, "particlesystem", true, true);
    alpha_param = create_parameter_as<qel_param_float>(in, "alpha");
    alpha_param->set(default_alpha, 0);
    size_param = create_parameter_as<qel_param_float>(in, "size");
    size_param->set(default_size, 0);
    texture_param = create_parameter_as<qel_param_texture>(in, "texture", true, true);
    angle_param = create_parameter_as<qel_param_float>(in, "angle");
    angle_param->set(default_angle, 0);
    render_out_param = create_parameter_as<qel_param_render>(out, "render_out");
    render_out_param->set(0, 0);
}

void qel_module_plugin::render_output() {
    if (!render_out_param) return;  // not declared
    current_particlesystem = particlesystem_param->value_address();
    // A published record always names its array; one that does not (a
    // faulty producer) counts as no particle system rather than a crash.
    if (current_particlesystem && !current_particlesystem->particles) current_particlesystem = nullptr;
    if (!current_particlesystem) {
        render_out_param->set(0, 0);
        return;
    }
    current_texture = texture_param->value_address();
    if (!current_texture) {
        render_out_param->set(0, 0);
        return;
    }
    if (!current_texture->is_valid) return;  // "render_out" left as it was

    const float scale = size_param->get(0);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    if (current_texture->transform) current_texture->transform->apply();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glRotatef(float(angle_param->get(0) * 360.0), 0.0f, 0.0f, 1.0f);
    glScalef(scale, scale, scale);
    current_texture->bind();  // drawing goes on without a texture too
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    set_up_sprite_corners();

    dyn_array<qel_particle>& particles = *current_particlesystem->particles;
    for (particle_index = 0; particle_index < particles.count; ++particle_index)
        draw_particle(particles.at(particle_index));

    current_texture->unbind();
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    render_out_param->set(0, 0);
}

// The corners come from the stripped projection times the stripped
// modelview, composed by GL on the projection stack, which is then restored.
// Transposing that rotation undoes the view's, so the corners move a point
// parallel to the screen, half a unit along each screen axis.
void qel_module_plugin::set_up_sprite_corners() {
    using sprite_renderer::view_matrix;
    glEnable(GL_TEXTURE_2D);
    glGetFloatv(GL_MODELVIEW_MATRIX, view_matrix);  // with the rotation and scale above
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    float projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    strip_to_unit_rotation(projection);
    glLoadIdentity();
    glMultMatrixf(projection);
    strip_to_unit_rotation(view_matrix);
    glMultMatrixf(view_matrix);
    glGetFloatv(GL_PROJECTION_MATRIX, view_matrix);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    sprite_renderer::corner_a = transposed_times(view_matrix, -0.5, 0.5, 0.0);
    sprite_renderer::corner_b = transposed_times(view_matrix, 0.5, 0.5, 0.0);
}

// One quad: upper left, lower left, lower right, upper right on screen
// (counter-clockwise, so front-facing), u = 1 on the left edge (the image
// is mirrored left to right) and v = 1 at the top, for every texture target.
void qel_module_plugin::draw_particle(const qel_particle& pt) {
    const double f = fade_factor(pt);
    glColor4f(pt.color.r, pt.color.g, pt.color.b, float(pt.color.a * f));
    const float s = float(pt.size * f);
    const vector3& c = pt.position;
    const vector3& ca = sprite_renderer::corner_a;
    const vector3& cb = sprite_renderer::corner_b;
    const float ax = s * ca.x, ay = s * ca.y, az = s * ca.z;
    const float bx = s * cb.x, by = s * cb.y, bz = s * cb.z;
    glBegin(GL_QUADS);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(c.x + ax, c.y + ay, c.z + az);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(c.x - bx, c.y - by, c.z - bz);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(c.x - ax, c.y - ay, c.z - az);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(c.x + bx, c.y + by, c.z + bz);
    glEnd();
}
