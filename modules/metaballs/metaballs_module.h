// qel_module_metaballs: a mesh generator without inputs whose one output,
// "mesh", is the animated metaballs surface.
//
// Each frame with a non-zero time step it moves the balls, polygonises their
// field and publishes the result without copying: the four arrays of its mesh
// record (vertices, normals, texcoords, faces) take over the storage of the
// field's arrays of the same names. The field stays the one that grows them
// and, in release_resources(), the one that frees them.
#pragma once

#include "metaball_field.h"
#include "module.h"

class qel_module_metaballs : public qel_module {
public:
    metaballs::metaball_field field;
    qel_param_mesh* mesh_param = nullptr;  // "mesh", owned by the host's list
    qel_mesh mesh;                          // the one record this module publishes

    void describe(qel_module_description& info) override;
    void declare_parameters(qel_param_list& in, qel_param_list& out) override;
    void compute() override;
    void release_resources() override;

private:
    void publish_field_arrays();
    void publish_empty_mesh();
    bool released = false;  // release_resources() has run: nothing is left to work on
};
