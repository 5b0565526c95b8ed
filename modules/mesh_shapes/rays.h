// Rays (index 2): a fan of num_rays - 1 random triangles that share vertex 0
// at the origin. The centre takes "center_color"; the two outer corners of
// each ray are transparent black, so a renderer blending by vertex alpha
// draws each ray fading out. The random geometry is made again only when the
// truncated ray count changes; the centre colour follows its input every frame.
#pragma once

#include <cstdint>

#include "module.h"

class qel_module_mesh_rays : public qel_module {
public:
    qel_param_float* num_rays_param = nullptr;
    qel_param_float4* center_color_param = nullptr;
    qel_param_mesh* mesh_param = nullptr;
    qel_mesh mesh;                  // this module's own record, allocated at construction
    bool fan_pending = false;     // armed by declare_parameters, cleared by the first fan built
    int32_t built_ray_count = 0;    // the truncated num_rays the fan was last built for

    void describe(qel_module_description& info) override;
    void declare_parameters(qel_param_list& in, qel_param_list& out) override;
    void compute() override;
    void release_resources() override;

private:
    void rebuild(int32_t n);
};
