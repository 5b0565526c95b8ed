// The needle (index 0): five loose vertices in a row along +x from the
// origin, spaced by a fifth of "size", coloured (1, size / 5, 1, 1). No faces.
// Recomputed on every frame; "num_points" is declared but never read.
#pragma once

#include "module.h"

// Every library names one of its modules qel_module_plugin; in this one it is
// the needle.
class qel_module_plugin : public qel_module {
public:
    qel_param_float* num_points_param = nullptr;  // declared for the host, never read
    qel_param_float* size_param = nullptr;
    qel_param_mesh* mesh_param = nullptr;
    qel_mesh mesh;  // this module's own record, allocated at construction

    void describe(qel_module_description& info) override;
    void declare_parameters(qel_param_list& in, qel_param_list& out) override;
    void compute() override;
    void release_resources() override;
};
