// The sprite renderer: draws every particle of an incoming particle system
// as a textured square facing the viewer, tinted by the particle's colour,
// with opacity and size both faded linearly from birth to the end of its
// lifetime. All work happens in render_output(), which the host calls while
// it draws with its GL context current.
//
// What it never touches: blending, depth, lighting and texture-environment
// state (the host's), and the particle system (read only). The matrices it
// changes (texture, modelview, the projection for a moment) are pushed and
// popped; the matrix mode ends as GL_MODELVIEW. GL_TEXTURE_2D stays enabled
// unless the texture's unbind() disables it.
#pragma once

#include <cstdint>

#include "mesh.h"
#include "module.h"
#include "parameter.h"
#include "particles.h"
#include "texture/texture.h"

// Library-wide, shared by every sprite renderer of the process (so two of
// them must not draw at once): the matrix read-back scratch, and the two
// half-diagonals of a unit sprite in the object space of the current
// modelview, written by the setup of every draw before its first sprite.
namespace sprite_renderer {
extern float view_matrix[16];
extern vector3 corner_a;  // toward the upper left of the screen
extern vector3 corner_b;  // toward the upper right of the screen
}  // namespace sprite_renderer

class qel_module_plugin : public qel_module {
public:
    void describe(qel_module_description& info) override;
    void declare_parameters(qel_param_list& in, qel_param_list& out) override;
    void render_output() override;

    // The contracted fields, in order. They are null until
    // declare_parameters (a render_output before it does nothing).
    uint32_t particle_index = 0;  // the particle being drawn; the count after a draw
    qel_param_particlesystem* particlesystem_param = nullptr;
    qel_param_float* alpha_param = nullptr;  // declared, never read
    qel_param_float* size_param = nullptr;
    qel_param_texture* texture_param = nullptr;
    qel_param_float* angle_param = nullptr;  // in whole turns about the object's z axis
    qel_param_render* render_out_param = nullptr;
    qel_particlesystem* current_particlesystem = nullptr;  // this draw's inputs, or null
    qel_texture* current_texture = nullptr;

private:
    void set_up_sprite_corners();
    void draw_particle(const qel_particle& pt);
};
