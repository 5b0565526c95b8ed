// mesh;generators;triangle: one upright triangle of a given size.
#pragma once

#include "mesh.h"
#include "module.h"
#include "parameter.h"

class triangle_module : public qel_module {
public:
    void describe(qel_module_description& info) override;
    void declare_parameters(qel_param_list& in, qel_param_list& out) override;
    void compute() override;
    void release_resources() override;

private:
    qel_param_float* size_param = nullptr;
    qel_param_mesh* mesh_param = nullptr;
    qel_mesh mesh;  // the record this module owns and publishes
};
