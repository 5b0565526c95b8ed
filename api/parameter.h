// Parameter objects: the only way modules exchange values.
//
// A module creates one parameter per input and output with create_parameter(),
// which appends it to a host-owned qel_param_list; the module keeps the pointer
// and never frees it. Each parameter holds three storages of `arity` elements
// (value, last_assigned, backup), allocated together by the first set().
//
//   type code  spec type          class
//   1          "render"           qel_module_param<1, int, 1>
//   2          "float3"           qel_module_param<0, float, 3>
//   5          "texture"          qel_module_param<0, qel_texture, 1>
//   6          "float"            qel_module_param<0, float, 1>
//   7          "float4"           qel_module_param<0, float, 4>
//   9          "mesh"             qel_module_param<0, qel_mesh, 1>
//   11         "particlesystem"   qel_module_param<0, qel_particlesystem, 1>
//
// That table is QEL_PARAMETER_TYPES (parameter_types.h); the codes, the class
// names, create_parameter, destroy_parameter, param_type_code_of and
// qel_parameter_type_table below are all generated from it.
//
// The base has no virtual destructor (the host and every library share its
// table of two operations), so a parameter is destroyed through its concrete
// class: destroy_parameter() picks it from the type code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dyn_array.h"
#include "mesh.h"
#include "parameter_types.h"
#include "particles.h"
#include "texture/texture.h"

enum qel_type_code : int32_t {
#define QEL_TYPE_CODE(name, code, spec, kind_tag, T, arity) qel_type_##name = code,
    QEL_PARAMETER_TYPES(QEL_TYPE_CODE)
#undef QEL_TYPE_CODE
};

class qel_module_param_abs {
public:
    virtual void backup_value() = 0;
    virtual void restore_value() = 0;

    int32_t type_code = 0;
    dyn_string name;
    bool valid = false;    // holds a usable value
    bool updated = false;  // set by every set(); nobody here clears it
    bool declare_flag_a = false;
    bool declare_flag_b = false;
    int32_t host_tag = 0;

protected:
    qel_module_param_abs() = default;
    ~qel_module_param_abs() = default;
};

static_assert(sizeof(qel_module_param_abs) == 48, "parameter base: table, code, name, flags, tag");

// Values that own something of their own when default-constructed. A fresh
// qel_mesh element allocates an empty content record; when such an element is
// overwritten before anybody could have seen it, the record is freed here so
// that parameter storages do not leak it. A fresh qel_texture owns no storage
// of its own (its label is empty; its neutral transform is recorded by the
// library and freed when the library is unloaded), so texture elements take
// the general case.
template <typename T>
inline void release_fresh_element(T&) {}
inline void release_fresh_element(qel_mesh& m) {
    delete m.content;
    m.content = nullptr;
}

template <int kind_tag, typename T, int arity>
class qel_module_param final : public qel_module_param_abs {
public:
    T* value = nullptr;
    T* last_assigned = nullptr;
    T* backup = nullptr;
    bool has_backup = false;

    qel_module_param() = default;
    qel_module_param(const qel_module_param&) = delete;
    qel_module_param& operator=(const qel_module_param&) = delete;
    ~qel_module_param() {
        if (backup && !has_backup)
            for (int i = 0; i < arity; ++i) release_fresh_element(backup[i]);
        delete[] value;
        delete[] last_assigned;
        delete[] backup;
    }

    // Stores v as component `index` (0 <= index < arity; not range-tested).
    void set(const T& v, int index) {
        if (!value) {
            allocate_storages();
            release_fresh_element(value[index]);
            release_fresh_element(last_assigned[index]);
        }
        value[index] = v;
        last_assigned[index] = v;
        valid = true;
        updated = true;
    }

    // Component `index` of the value; tests neither `valid` nor the storage.
    T& get(int index) { return value[index]; }

    // The value storage while the parameter is valid, otherwise null.
    T* value_address() { return valid ? value : nullptr; }

    void backup_value() override {
        if (!value) return;
        for (int i = 0; i < arity; ++i) {
            if (!has_backup) release_fresh_element(backup[i]);
            backup[i] = value[i];
        }
        has_backup = true;
    }

    void restore_value() override {
        if (!has_backup || !value) return;
        for (int i = 0; i < arity; ++i) {
            last_assigned[i] = backup[i];
            value[i] = backup[i];
        }
    }

private:
    void allocate_storages() {
        T* v = new T[arity];
        T* l = nullptr;
        T* b = nullptr;
        try {
            l = new T[arity];
            b = new T[arity];
        } catch (...) {
            for (int i = 0; i < arity; ++i) {
                release_fresh_element(v[i]);
                if (l) release_fresh_element(l[i]);
            }
            delete[] v;
            delete[] l;
            throw;
        }
        value = v;
        last_assigned = l;
        backup = b;
    }
};

#define QEL_PARAM_CLASS(name, code, spec, kind_tag, T, arity) \
    using qel_param_##name = qel_module_param<kind_tag, T, arity>;
QEL_PARAMETER_TYPES(QEL_PARAM_CLASS)
#undef QEL_PARAM_CLASS

static_assert(sizeof(qel_param_float) == 80, "parameter: base, three storages, has_backup");

// The host-owned list that receives every parameter a module declares.
struct qel_param_list {
    dyn_array<qel_module_param_abs*> parameters{100};
};

// Creates the parameter class of `type_code`, named `name`, appends it to
// `list` and returns it. The list's owner owns it from then on. A type code
// this library does not handle creates nothing and returns null.
qel_module_param_abs* create_parameter(qel_param_list& list, int type_code, const char* name,
                                       bool declare_flag_a, bool declare_flag_b);

// Frees a parameter made by create_parameter, through its concrete class.
void destroy_parameter(qel_module_param_abs* p);

// The type code of a parameter class.
template <typename P> struct param_type_code_of;
#define QEL_CODE_OF(name, code, spec, kind_tag, T, arity) \
    template <> struct param_type_code_of<qel_param_##name> { static constexpr int value = code; };
QEL_PARAMETER_TYPES(QEL_CODE_OF)
#undef QEL_CODE_OF

// create_parameter with the class spelled out, for modules that keep typed
// pointers: create_parameter_as<qel_param_float>(in, "size").
template <typename P>
P* create_parameter_as(qel_param_list& list, const char* name, bool declare_flag_a = false,
                       bool declare_flag_b = false) {
    return static_cast<P*>(
        create_parameter(list, param_type_code_of<P>::value, name, declare_flag_a, declare_flag_b));
}

// What the host needs to know of each type without its class: the type name
// that parameter spec texts use and the number of elements of one value.
struct qel_parameter_type {
    int32_t code;
    const char* spec_type;
    int arity;
};

inline constexpr qel_parameter_type qel_parameter_type_table[] = {
#define QEL_TYPE_ENTRY(name, code, spec, kind_tag, T, arity) {code, spec, arity},
    QEL_PARAMETER_TYPES(QEL_TYPE_ENTRY)
#undef QEL_TYPE_ENTRY
};

// Names the parameter class P for with_parameter_class's callback.
template <typename P> struct qel_param_class { using type = P; };

// Calls f(qel_param_class<P>{}) with the class P of `type_code` and returns
// true; returns false, calling nothing, for a code that is not a type.
//   with_parameter_class(p->type_code, [&](auto c) {
//       using P = typename decltype(c)::type; ... static_cast<P*>(p) ... });
template <typename F>
bool with_parameter_class(int type_code, F&& f) {
    switch (type_code) {
#define QEL_CLASS_CASE(name, code, spec, kind_tag, T, arity) \
    case code: f(qel_param_class<qel_param_##name>{}); return true;
        QEL_PARAMETER_TYPES(QEL_CLASS_CASE)
#undef QEL_CLASS_CASE
    default: return false;
    }
}
