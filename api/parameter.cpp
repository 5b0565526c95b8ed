#include "parameter.h"

#include <memory>

namespace {

template <typename P>
qel_module_param_abs* make_and_append(qel_param_list& list, int type_code, const char* name,
                                      bool declare_flag_a, bool declare_flag_b) {
    std::unique_ptr<P> p(new P);
    p->name = name;
    p->type_code = type_code;
    p->declare_flag_a = declare_flag_a;
    p->declare_flag_b = declare_flag_b;
    list.parameters.push_back(p.get());  // may throw; the parameter is freed then
    return p.release();
}

}  // namespace

qel_module_param_abs* create_parameter(qel_param_list& list, int type_code, const char* name,
                                       bool declare_flag_a, bool declare_flag_b) {
    switch (type_code) {
    case qel_type_render:
        return make_and_append<qel_param_render>(list, type_code, name, declare_flag_a, declare_flag_b);
    case qel_type_float3:
        return make_and_append<qel_param_float3>(list, type_code, name, declare_flag_a, declare_flag_b);
    case qel_type_float:
        return make_and_append<qel_param_float>(list, type_code, name, declare_flag_a, declare_flag_b);
    case qel_type_float4:
        return make_and_append<qel_param_float4>(list, type_code, name, declare_flag_a, declare_flag_b);
    case qel_type_mesh:
        return make_and_append<qel_param_mesh>(list, type_code, name, declare_flag_a, declare_flag_b);
    case qel_type_particlesystem:
        return make_and_append<qel_param_particlesystem>(list, type_code, name, declare_flag_a,
                                                         declare_flag_b);
    default:
        return nullptr;
    }
}

void destroy_parameter(qel_module_param_abs* p) {
    if (!p) return;
    switch (p->type_code) {
    case qel_type_render: delete static_cast<qel_param_render*>(p); break;
    case qel_type_float3: delete static_cast<qel_param_float3*>(p); break;
    case qel_type_float: delete static_cast<qel_param_float*>(p); break;
    case qel_type_float4: delete static_cast<qel_param_float4*>(p); break;
    case qel_type_mesh: delete static_cast<qel_param_mesh*>(p); break;
    case qel_type_particlesystem: delete static_cast<qel_param_particlesystem*>(p); break;
    default: break;  // not made by create_parameter
    }
}
