// Reading, writing and copying parameter values on the host's side.
//
// A parameter's value is `arity` components of its element type. The host
// writes them only through the parameter's own set(), exactly as a module
// does, so the storages are allocated the way set() allocates them and
// `valid` and `updated` follow set()'s rules.
//
// Copying an output into a connected input is the heart of the graph: each
// component of the output's value is set() on the input, so a mesh or
// particle-system input then refers to the producer's own record. An output
// that is not valid makes the input not valid (its storage is kept).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parameter.h"

namespace qel_host {

// Components of one value of a type code: 1, 3 or 4; 0 for an unknown code.
// This and everything below follow the one list of types (parameter_types.h).
int arity_of(int type_code);

// True for the types of float elements (float, float3 and float4).
bool is_number_type(int type_code);

// Copies `from` into `to`. Throws host_error when the type codes differ or
// when this host cannot copy values of the type.
void copy_value(qel_module_param_abs& from, qel_module_param_abs& to);

// Sets every component of a float, float3 or float4 parameter. Throws
// host_error for another type or a wrong number of components.
void set_number_components(qel_module_param_abs& p, const std::vector<float>& components);

// Sets a texture parameter to a copy of `texture` (sharing its GL name and
// transform; the caller keeps owning the GL texture). Throws host_error for
// another type.
void set_texture(qel_module_param_abs& p, const qel_texture& texture);

// What a parameter holds, for listings and checks.
struct value_summary {
    enum class kind { none, numbers, render, mesh, particlesystem, texture, unknown };
    kind what = kind::none;           // none: not valid
    std::vector<float> numbers;       // numbers: every component
    int32_t render_value = 0;         // render
    bool has_record = false;          // mesh / particlesystem: handle or array pointer not null;
                                      // texture: is_valid
    uint32_t vertex_count = 0;        // mesh
    uint32_t face_count = 0;          // mesh
    int32_t timestamp = 0;            // particlesystem
    uint32_t particle_count = 0;      // particlesystem
    uint32_t gl_name = 0;             // texture
    uint32_t gl_target = 0;           // texture
    float image_width = 0.0f;         // texture: size of the last upload (0 when none)
    float image_height = 0.0f;
};

value_summary summarize_value(qel_module_param_abs& p);

// One line: "(1, 1, 1)", "mesh: 84 vertices, 40 faces", "none",
// "texture: GL name 3, GL_TEXTURE_2D, 64x64", ...
std::string to_string(const value_summary& v);

}  // namespace qel_host
