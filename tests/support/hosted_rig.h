// The one stand-in for the host around a single module, for every library's
// unit tests: it creates the module through the library's module table,
// owns the parameter lists and the engine state, declares the module, sets
// inputs by name, runs frames, and in the end releases and destroys
// everything the way the host does (release_resources, destroy_module through
// the base part, destroy_parameter for every parameter).
//
// An area names its library once: using module_rig = hosted_rig<create_x_module>;
// with the module's own class as a second argument, `module` has that type.
// A test that loaded the plug-in file itself hands what its
// create_new_module made to single_module_rig<>. Free of GoogleTest, so the
// benchmarks use it too.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "module.h"
#include "parameter.h"
#include "particles.h"

inline qel_module_param_abs* find_parameter(qel_param_list& list, const char* name) {
    for (uint32_t i = 0; i < list.parameters.count; ++i)
        if (list.parameters.data[i]->name.equals(name)) return list.parameters.data[i];
    return nullptr;
}

inline void destroy_parameters(qel_param_list& list) {
    for (uint32_t i = 0; i < list.parameters.count; ++i) destroy_parameter(list.parameters.data[i]);
    list.parameters.count = 0;
}

// Everything of the rig but where the module comes from.
template <typename Module = qel_module>
class single_module_rig {
public:
    qel_param_list in;
    qel_param_list out;
    qel_engine_state engine{0, 0.0f};
    Module* module;

    // Takes over `created`, the module made for `index`. A missing one
    // throws, so that a test never drives a null module.
    single_module_rig(qel_module* created, int index) : module(static_cast<Module*>(created)) {
        if (!module) throw std::invalid_argument("no module at index " + std::to_string(index));
        module->engine_state = &engine;
        module->declare_parameters(in, out);
    }
    ~single_module_rig() {
        module->release_resources();
        destroy_module(module);
        destroy_parameters(in);
        destroy_parameters(out);
    }
    single_module_rig(const single_module_rig&) = delete;
    single_module_rig& operator=(const single_module_rig&) = delete;

    template <typename M>
    M& as() {
        return *static_cast<M*>(module);
    }
    qel_param_list& inputs() { return in; }
    qel_param_list& outputs() { return out; }

    // The parameter named `name` in `list`; a missing one throws.
    template <typename P>
    static P& parameter(qel_param_list& list, const char* name) {
        if (qel_module_param_abs* p = find_parameter(list, name)) return *static_cast<P*>(p);
        throw std::invalid_argument(std::string("no parameter named ") + name);
    }
    // The input or output named `name`; a missing one throws.
    template <typename P>
    P* input(const char* name) {
        return typed<P>(find_parameter(in, name), name);
    }
    template <typename P>
    P* output(const char* name) {
        return typed<P>(find_parameter(out, name), name);
    }

    // What a connected host does: places `v` as component `i` of a number
    // input, without touching its `updated` flag.
    void set_input(const char* name, float v, int component = 0) {
        qel_module_param_abs& p = parameter<qel_module_param_abs>(in, name);
        switch (p.type_code) {
        case qel_type_float: static_cast<qel_param_float&>(p).value[component] = v; break;
        case qel_type_float3: static_cast<qel_param_float3&>(p).value[component] = v; break;
        case qel_type_float4: static_cast<qel_param_float4&>(p).value[component] = v; break;
        default: throw std::invalid_argument(std::string(name) + " is not a number input");
        }
    }
    // Values given through `set`, as a host setting values by name does.
    void set_float(const char* name, float v) { input<qel_param_float>(name)->set(v, 0); }
    void set_float3(const char* name, float x, float y, float z) {
        auto* p = input<qel_param_float3>(name);
        p->set(x, 0);
        p->set(y, 1);
        p->set(z, 2);
    }
    void set_float4(const char* name, float r, float g, float b, float a) {
        auto* p = input<qel_param_float4>(name);
        p->set(r, 0);
        p->set(g, 1);
        p->set(b, 2);
        p->set(a, 3);
    }

    // Frames without a time step (the module reads no engine state)...
    void compute(int frames = 1) {
        for (int f = 0; f < frames; ++f) module->compute();
    }
    // ...and one frame with one: the host stores the delta, then computes.
    void frame(float dt) {
        engine.frame_delta = dt;
        module->compute();
    }

    // The record published on the "mesh" output, read as a consumer does.
    qel_mesh_content& mesh() { return *parameter<qel_param_mesh>(out, "mesh").value[0].content; }

    // The "particlesystem" output: its parameter and its current record.
    qel_param_particlesystem* ps_out() { return output<qel_param_particlesystem>("particlesystem"); }
    qel_particlesystem published() { return ps_out()->get(0); }

    // Connects this module's "in_particlesystem" to a producer's output, the
    // way a host copies a value: `set` with the producer's record.
    template <typename Producer>
    void feed_from(Producer& producer) {
        input<qel_param_particlesystem>("in_particlesystem")->set(producer.published(), 0);
    }

private:
    template <typename P>
    static P* typed(qel_module_param_abs* p, const char* name) {
        if (!p) throw std::invalid_argument(std::string("no parameter ") + name);
        return static_cast<P*>(p);
    }
};

// The rig around module `index` of a library's module table.
template <qel_module* (*create_module)(int), typename Module = qel_module>
class hosted_rig : public single_module_rig<Module> {
public:
    explicit hosted_rig(int index) : single_module_rig<Module>(create_module(index), index) {}
};
