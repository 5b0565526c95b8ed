// The parameter types: the one list every place that handles type codes is
// generated from (the framework's creation, destruction and code lookup, and
// the host's spec parser, value copies and graph checks). A type added here
// is handled everywhere that expands the list.
//
//   X(name, code, spec type, kind_tag, element T, arity)
//
// `name` makes the identifiers qel_type_<name> (the code) and qel_param_<name>
// (the class qel_module_param<kind_tag, T, arity>); `spec type` is the word
// the parameter spec grammar uses. Codes 3, 4, 8 and 10 are not types.
//
// This header only names the element types; expand the list where they are
// declared (parameter.h includes everything a class needs).
#pragma once

#define QEL_PARAMETER_TYPES(X)                                       \
    X(render, 1, "render", 1, int, 1)                                \
    X(float3, 2, "float3", 0, float, 3)                              \
    X(texture, 5, "texture", 0, qel_texture, 1)                      \
    X(float, 6, "float", 0, float, 1)                                \
    X(float4, 7, "float4", 0, float, 4)                              \
    X(mesh, 9, "mesh", 0, qel_mesh, 1)                               \
    X(particlesystem, 11, "particlesystem", 0, qel_particlesystem, 1)
