#include "textured_quad.h"

#include <GL/gl.h>

#include <cmath>

void textured_quad_module::describe(qel_module_description& info) {
    info.module_path = "renderers;textures;quad";
    info.description_text = "A square, size units a side, showing its texture.";
    info.input_spec = "texture:texture,size:float?min=0";
    info.output_spec = "render_out:render";
    info.component_kind = "render";
}

void textured_quad_module::declare_parameters(qel_param_list& in, qel_param_list& out) {
    declared = true;
    texture_param = create_parameter_as<qel_param_texture>(in, "texture");
    size_param = create_parameter_as<qel_param_float>(in, "size");
    size_param->set(1.0f, 0);
    render_out_param = create_parameter_as<qel_param_render>(out, "render_out");
    render_out_param->set(0, 0);
}

void textured_quad_module::render_output() {
    if (!render_out_param) return;  // not declared
    render_out_param->set(0, 0);
    // Null until a value arrives; a texture without content is not drawn.
    qel_texture* texture = texture_param->value_address();
    if (!texture || !texture->is_valid) return;
    float size = size_param->get(0);
    if (!std::isfinite(size) || size < 0.0f) size = 0.0f;  // the host may send anything
    const float half = 0.5f * size;

    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_TRANSFORM_BIT);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    if (texture->transform) texture->transform->apply();
    texture->bind();  // enables its target; a render target's texture stands in for its own
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glNormal3f(0.0f, 0.0f, 1.0f);
    // Counter-clockwise seen from +z; t = 1 is the image's top row.
    // texcoord() turns the 0..1 coordinates into pixels for rectangle textures.
    glBegin(GL_QUADS);
    texture->texcoord(0.0f, 0.0f);
    glVertex3f(-half, -half, 0.0f);
    texture->texcoord(1.0f, 0.0f);
    glVertex3f(half, -half, 0.0f);
    texture->texcoord(1.0f, 1.0f);
    glVertex3f(half, half, 0.0f);
    texture->texcoord(0.0f, 1.0f);
    glVertex3f(-half, half, 0.0f);
    glEnd();
    texture->unbind();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glPopAttrib();  // the enables, colour, normal, bindings and matrix mode as they were
}
