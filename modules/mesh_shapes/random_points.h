// Random points (index 1): loose vertices at pseudo-random positions, made
// once and kept. The first fill covers [-0.5 s, 0.5 s) on each axis; points
// added later, when "num_points" grows, cover [0, s). Lowering "num_points"
// only lowers the vertex count. No faces, colours or normals.
#pragma once

#include <cstdint>

#include "module.h"

class qel_module_mesh_rand_points : public qel_module {
public:
    qel_param_float* num_points_param = nullptr;
    qel_param_float3* scaling_param = nullptr;
    qel_param_mesh* mesh_param = nullptr;
    qel_mesh mesh;               // this module's own record, allocated at construction
    bool centred_fill_pending = false;  // armed by declare_parameters, spent by the first compute

    void describe(qel_module_description& info) override;
    void declare_parameters(qel_param_list& in, qel_param_list& out) override;
    void compute() override;
    void release_resources() override;

private:
    void fill_centred(uint32_t point_count);
    void append_uncentred(uint32_t from, uint32_t to);
};
