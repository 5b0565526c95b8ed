#include "core/parameter_values.h"

#include "core/host_error.h"
#include "core/module_instance.h"
#include "core/text.h"
#include "core/spec_parser.h"

namespace qel_host {

namespace {

std::string type_label(int type_code) {
    const std::string_view name = type_name_of(type_code);
    return name.empty() ? "type code " + std::to_string(type_code)
                        : std::string(name) + " (" + std::to_string(type_code) + ")";
}

template <typename P, int arity>
void copy_components(qel_module_param_abs& from, qel_module_param_abs& to) {
    P& source = static_cast<P&>(from);
    P& target = static_cast<P&>(to);
    if (!source.valid || !source.value) {
        target.valid = false;
        return;
    }
    for (int i = 0; i < arity; ++i) target.set(source.value[i], i);
}

}  // namespace

int arity_of(int type_code) {
    switch (type_code) {
    case qel_type_float3: return 3;
    case qel_type_float4: return 4;
    case qel_type_render:
    case qel_type_texture:
    case qel_type_float:
    case qel_type_mesh:
    case qel_type_particlesystem: return 1;
    default: return 0;
    }
}

bool is_number_type(int type_code) {
    return type_code == qel_type_float || type_code == qel_type_float3 || type_code == qel_type_float4;
}

void copy_value(qel_module_param_abs& from, qel_module_param_abs& to) {
    if (from.type_code != to.type_code)
        throw host_error("cannot copy " + in_quotes(to_string(from.name)) + " of type " + type_label(from.type_code) +
                         " into " + in_quotes(to_string(to.name)) + " of type " + type_label(to.type_code) +
                         ": connected parameters must have the same type");
    switch (from.type_code) {
    case qel_type_render: copy_components<qel_param_render, 1>(from, to); return;
    case qel_type_float3: copy_components<qel_param_float3, 3>(from, to); return;
    case qel_type_float: copy_components<qel_param_float, 1>(from, to); return;
    case qel_type_float4: copy_components<qel_param_float4, 4>(from, to); return;
    case qel_type_mesh: copy_components<qel_param_mesh, 1>(from, to); return;
    case qel_type_particlesystem: copy_components<qel_param_particlesystem, 1>(from, to); return;
    default:
        throw host_error("this host cannot copy values of " + type_label(from.type_code) + " (parameter " +
                         in_quotes(to_string(from.name)) + ")");
    }
}

void set_number_components(qel_module_param_abs& p, const std::vector<float>& components) {
    if (!is_number_type(p.type_code))
        throw host_error("parameter " + in_quotes(to_string(p.name)) + " is of type " + type_label(p.type_code) +
                         ", not a number type; only float, float3 and float4 values can be set");
    const int arity = arity_of(p.type_code);
    if (components.size() != size_t(arity))
        throw host_error("parameter " + in_quotes(to_string(p.name)) + " of type " + type_label(p.type_code) +
                         " takes " + std::to_string(arity) + " component" + (arity == 1 ? "" : "s") + ", not " +
                         std::to_string(components.size()));
    for (int i = 0; i < arity; ++i) {
        switch (p.type_code) {
        case qel_type_float: static_cast<qel_param_float&>(p).set(components[i], i); break;
        case qel_type_float3: static_cast<qel_param_float3&>(p).set(components[i], i); break;
        case qel_type_float4: static_cast<qel_param_float4&>(p).set(components[i], i); break;
        }
    }
}

value_summary summarize_value(qel_module_param_abs& p) {
    value_summary v;
    if (!p.valid) return v;
    switch (p.type_code) {
    case qel_type_float:
    case qel_type_float3:
    case qel_type_float4: {
        v.what = value_summary::kind::numbers;
        float* values = p.type_code == qel_type_float    ? static_cast<qel_param_float&>(p).value
                        : p.type_code == qel_type_float3 ? static_cast<qel_param_float3&>(p).value
                                                         : static_cast<qel_param_float4&>(p).value;
        if (values) v.numbers.assign(values, values + arity_of(p.type_code));
        break;
    }
    case qel_type_render: {
        v.what = value_summary::kind::render;
        auto& r = static_cast<qel_param_render&>(p);
        if (r.value) v.render_value = r.value[0];
        break;
    }
    case qel_type_mesh: {
        v.what = value_summary::kind::mesh;
        auto& m = static_cast<qel_param_mesh&>(p);
        if (m.value && m.value[0].content) {
            v.has_record = true;
            v.vertex_count = m.value[0].content->vertices.count;
            v.face_count = m.value[0].content->faces.count;
        }
        break;
    }
    case qel_type_particlesystem: {
        v.what = value_summary::kind::particlesystem;
        auto& s = static_cast<qel_param_particlesystem&>(p);
        if (s.value) {
            v.timestamp = s.value[0].timestamp;
            if (s.value[0].particles) {
                v.has_record = true;
                v.particle_count = s.value[0].particles->count;
            }
        }
        break;
    }
    case qel_type_texture: v.what = value_summary::kind::texture; break;
    default: v.what = value_summary::kind::unknown; break;
    }
    return v;
}

std::string to_string(const value_summary& v) {
    switch (v.what) {
    case value_summary::kind::none: return "none";
    case value_summary::kind::numbers: {
        std::string text;
        if (v.numbers.size() == 1) {
            append_number(text, v.numbers[0]);
            return text;
        }
        text = "(";
        for (size_t i = 0; i < v.numbers.size(); ++i) {
            if (i) text += ", ";
            append_number(text, v.numbers[i]);
        }
        return text + ")";
    }
    case value_summary::kind::render: return std::to_string(v.render_value);
    case value_summary::kind::mesh:
        if (!v.has_record) return "mesh: no record";
        return "mesh: " + std::to_string(v.vertex_count) + " vertices, " + std::to_string(v.face_count) + " faces";
    case value_summary::kind::particlesystem:
        if (!v.has_record) return "particle system: no particle array";
        return "particle system: " + std::to_string(v.particle_count) + " particles, timestamp " +
               std::to_string(v.timestamp);
    case value_summary::kind::texture: return "texture";
    case value_summary::kind::unknown: return "value of an unknown type";
    }
    return {};
}

}  // namespace qel_host
