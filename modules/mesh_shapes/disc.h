// The disc (index 3): a flat ring of quads in the plane y = 0 around the
// origin, inner radius 1, outer radius 1.15, white, with texture coordinates
// running once around it (s along the ring, t from 0 inside to 1 outside).
// Rebuilt only when the segment count changes.
#pragma once

#include <cstdint>

#include "module.h"

class qel_module_mesh_disc : public qel_module {
public:
    qel_param_float* num_segments_param = nullptr;
    qel_param_mesh* mesh_param = nullptr;
    qel_mesh mesh;                    // this module's own record, allocated at construction
    bool ring_pending = false;       // armed by declare_parameters, cleared by the next build
    int32_t built_segment_count = 0;  // the segment count the ring was last built for

    void describe(qel_module_description& info) override;
    void declare_parameters(qel_param_list& in, qel_param_list& out) override;
    void compute() override;
    void release_resources() override;

private:
    void rebuild(float requested_segments);
};
