/*
 * Copies, sets and summarizes parameter values whose type is known only as a run-time type code.
 * with_parameter_class turns the code into the matching parameter class and calls a generic lambda
 * with it; the templates then cast and work on typed elements. copy_value, set_number_components
 * and set_texture check the type code before they cast and throw host_error on a mismatch.
 * summarize_value reads a parameter into a value_summary, which to_string turns into text.
 */
#include "core/parameter_values.h"

#include <type_traits>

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

// The element type and arity of a parameter class, read off its template.
template <typename P> struct class_traits;
// The general template above has no body, so a class that is no qel_module_param instance fails to
// compile instead of getting a wrong arity.
template <int kind_tag, typename T, int n>
struct class_traits<qel_module_param<kind_tag, T, n>> {
    using element = T;
    static constexpr int arity = n;
};

// Number types are the ones whose elements are floats: a user types them.
template <typename P>
constexpr bool is_number_class = std::is_same_v<typename class_traits<P>::element, float>;

// The casts are unchecked: both parameters must really be of class P, which copy_value makes sure
// of by comparing type codes. A source without a value only marks the target invalid; the target's
// elements are left as they are.
template <typename P>
void copy_components(qel_module_param_abs& from, qel_module_param_abs& to) {
    P& source = static_cast<P&>(from);
    P& target = static_cast<P&>(to);
    if (!source.valid || !source.value) {
        target.valid = false;
        return;
    }
    // Through set(), so each element is copied by its own assignment (a
    // texture's label as text, its GL name, target and transform as values).
    for (int i = 0; i < class_traits<P>::arity; ++i) target.set(source.value[i], i);
}

// What one value holds, by element type; `values` may be null (a parameter
// marked valid without a storage). Every element type of the list needs its
// overload here: a type added without one does not compile.
void summarize_elements(const float* values, int arity, value_summary& v) {
    // A float3 gives three numbers; a null storage gives none, which to_string shows as "()".
    v.what = value_summary::kind::numbers;
    if (values) v.numbers.assign(values, values + arity);
}

void summarize_elements(const int* values, int, value_summary& v) {
    v.what = value_summary::kind::render;
    if (values) v.render_value = values[0];
}

void summarize_elements(const qel_mesh* values, int, value_summary& v) {
    v.what = value_summary::kind::mesh;
    // Without a record the counts are not filled in, and to_string tests has_record before it
    // shows them.
    if (!values || !values[0].content) return;
    v.has_record = true;
    v.vertex_count = values[0].content->vertices.count;
    v.face_count = values[0].content->faces.count;
}

void summarize_elements(const qel_particlesystem* values, int, value_summary& v) {
    v.what = value_summary::kind::particlesystem;
    if (!values) return;
    // Taken before the particle array is looked at, so a system without an array still carries its
    // timestamp in the summary.
    v.timestamp = values[0].timestamp;
    if (!values[0].particles) return;
    v.has_record = true;
    v.particle_count = values[0].particles->count;
}

void summarize_elements(const qel_texture* values, int, value_summary& v) {
    v.what = value_summary::kind::texture;
    if (!values) return;
    // Here has_record is the texture's own valid flag; the other fields are copied either way.
    v.has_record = values[0].is_valid;
    v.gl_name = values[0].gl_name;
    v.gl_target = values[0].gl_target;
    v.image_width = values[0].image_width;
    v.image_height = values[0].image_height;
}

// "GL_TEXTURE_2D", or the number for a target that has no name here.
std::string texture_target_name(uint32_t target) {
    // OpenGL's own values for these two targets; another one, such as 3552, becomes "target 3552".
    if (target == 0x0DE1) return "GL_TEXTURE_2D";
    if (target == 0x84F5) return "GL_TEXTURE_RECTANGLE";
    return "target " + std::to_string(target);
}

}  // namespace

int arity_of(int type_code) {
    for (const qel_parameter_type& t : qel_parameter_type_table)
        if (t.code == type_code) return t.arity;
    // A code that is not in the table has arity 0.
    return 0;
}

bool is_number_type(int type_code) {
    // Stays false when no class matches the code and the lambda does not run.
    bool number = false;
    with_parameter_class(type_code, [&](auto c) { number = is_number_class<typename decltype(c)::type>; });
    return number;
}

void copy_value(qel_module_param_abs& from, qel_module_param_abs& to) {
    if (from.type_code != to.type_code)
        throw host_error("cannot copy " + in_quotes(to_string(from.name)) + " of type " + type_label(from.type_code) +
                         " into " + in_quotes(to_string(to.name)) + " of type " + type_label(to.type_code) +
                         ": connected parameters must have the same type");
    // A false answer means that no class was found for the code, so equal codes alone are not
    // enough for a copy.
    if (!with_parameter_class(from.type_code, [&](auto c) { copy_components<typename decltype(c)::type>(from, to); }))
        throw host_error("this host cannot copy values of " + type_label(from.type_code) + " (parameter " +
                         in_quotes(to_string(from.name)) + ")");
}

// Type and count are checked before the first set, so a refused call leaves the parameter as it
// was. Two components for a float3 are refused with "takes 3 components, not 2".
void set_number_components(qel_module_param_abs& p, const std::vector<float>& components) {
    if (!is_number_type(p.type_code))
        throw host_error("parameter " + in_quotes(to_string(p.name)) + " is of type " + type_label(p.type_code) +
                         ", not a number type; only float, float3 and float4 values can be set");
    const int arity = arity_of(p.type_code);
    if (components.size() != size_t(arity))
        throw host_error("parameter " + in_quotes(to_string(p.name)) + " of type " + type_label(p.type_code) +
                         " takes " + std::to_string(arity) + " component" + (arity == 1 ? "" : "s") + ", not " +
                         std::to_string(components.size()));
    with_parameter_class(p.type_code, [&](auto c) {
        using P = typename decltype(c)::type;
        // The lambda is compiled for each parameter class, also for those whose elements are not
        // floats; if constexpr drops the loop for them.
        if constexpr (is_number_class<P>)
            for (int i = 0; i < arity; ++i) static_cast<P&>(p).set(components[i], i);
    });
}

void set_texture(qel_module_param_abs& p, const qel_texture& texture) {
    if (p.type_code != qel_type_texture)
        throw host_error("parameter " + in_quotes(to_string(p.name)) + " is of type " + type_label(p.type_code) +
                         ", not texture; only texture inputs take a texture");
    static_cast<qel_param_texture&>(p).set(texture, 0);
}

value_summary summarize_value(qel_module_param_abs& p) {
    value_summary v;
    if (!p.valid) return v;
    // Set before the dispatch, so a valid parameter whose code has no class is shown as unknown
    // and not as none.
    v.what = value_summary::kind::unknown;
    with_parameter_class(p.type_code, [&](auto c) {
        using P = typename decltype(c)::type;
        summarize_elements(static_cast<P&>(p).value, class_traits<P>::arity, v);
    });
    return v;
}

std::string to_string(const value_summary& v) {
    switch (v.what) {
    case value_summary::kind::none: return "none";
    case value_summary::kind::numbers: {
        std::string text;
        for (size_t i = 0; i < v.numbers.size(); ++i) text += (i ? ", " : "") + float_text(v.numbers[i]);
        // One number stands bare, as "1"; the numbers 1 and 2 become "(1, 2)".
        return v.numbers.size() == 1 ? text : "(" + text + ")";
    }
    case value_summary::kind::render: return std::to_string(v.render_value);
    case value_summary::kind::mesh:
        if (!v.has_record) return "mesh: no record";
        return "mesh: " + std::to_string(v.vertex_count) + " vertices, " + std::to_string(v.face_count) + " faces";
    case value_summary::kind::particlesystem:
        if (!v.has_record) return "particle system: no particle array";
        return "particle system: " + std::to_string(v.particle_count) + " particles, timestamp " +
               std::to_string(v.timestamp);
    case value_summary::kind::texture: {
        if (!v.has_record) return "texture: not valid";
        std::string text = "texture: GL name " + std::to_string(v.gl_name) + ", " + texture_target_name(v.gl_target);
        if (v.image_width > 0 && v.image_height > 0)
            text += ", " + float_text(v.image_width) + "x" + float_text(v.image_height);
        return text;
    }
    case value_summary::kind::unknown: return "value of an unknown type";
    }
    // Reached only if `what` holds none of the listed kinds.
    return {};
}

}  // namespace qel_host
