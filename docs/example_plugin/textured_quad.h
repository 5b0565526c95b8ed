// renderers;textures;quad: a square of a given size in the plane z = 0,
// centred on the origin and facing +z, drawn with the texture it is given.
//
// It draws in render_output(), while the host's GL context is current, and
// leaves the host's GL state as it found it: the enables, the current colour,
// the texture bindings and the matrix mode come back from the attribute
// stack, the texture matrix (which the texture's transform changes) from its
// own stack. Blending, depth and the texture environment are the host's.
#pragma once

#include "module.h"
#include "parameter.h"
#include "texture/texture.h"

class textured_quad_module : public qel_module {
public:
    void describe(qel_module_description& info) override;
    void declare_parameters(qel_param_list& in, qel_param_list& out) override;
    void render_output() override;

private:
    qel_param_texture* texture_param = nullptr;
    qel_param_float* size_param = nullptr;
    qel_param_render* render_out_param = nullptr;
};
