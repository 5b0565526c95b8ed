// A stand-in for the host around one fountain module: it owns the parameter
// lists and the engine state, declares the module, sets inputs by name, runs
// frames, and in the end releases and destroys everything the way the host
// does (release_resources, destroy_module, destroy_parameter).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fountain_library.h"
#include "module.h"
#include "parameter.h"
#include "particles.h"

// Short names for the library's module indices.
constexpr int emitter_module = fountain_emitter;
constexpr int wind_module = fountain_wind;
constexpr int size_noise_module = fountain_size_noise;

inline qel_module_param_abs* find_parameter(qel_param_list& list, const char* name) {
    for (uint32_t i = 0; i < list.parameters.count; ++i)
        if (list.parameters.data[i]->name.equals(name)) return list.parameters.data[i];
    return nullptr;
}

inline void destroy_parameters(qel_param_list& list) {
    for (uint32_t i = 0; i < list.parameters.count; ++i) destroy_parameter(list.parameters.data[i]);
    list.parameters.count = 0;
}

struct module_rig {
    qel_param_list in;
    qel_param_list out;
    qel_engine_state engine{0, 0.0f};
    qel_module* module;

    explicit module_rig(int index) : module(create_fountain_module(index)) {
        module->engine_state = &engine;
        module->declare_parameters(in, out);
    }
    ~module_rig() {
        module->release_resources();
        destroy_module(module);
        destroy_parameters(in);
        destroy_parameters(out);
    }
    module_rig(const module_rig&) = delete;
    module_rig& operator=(const module_rig&) = delete;

    template <typename P>
    P* input(const char* name) {
        return typed<P>(find_parameter(in, name), name);
    }
    template <typename P>
    P* output(const char* name) {
        return typed<P>(find_parameter(out, name), name);
    }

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

    // One frame: the host stores the delta, then computes the module.
    void frame(float dt) {
        engine.frame_delta = dt;
        module->compute();
    }

    // The "particlesystem" output: its parameter and its current record.
    qel_param_particlesystem* ps_out() { return output<qel_param_particlesystem>("particlesystem"); }
    qel_particlesystem published() { return ps_out()->get(0); }

    // Connects this module's "in_particlesystem" to a producer's output, the
    // way a host copies a value: `set` with the producer's record.
    void feed_from(module_rig& producer) {
        input<qel_param_particlesystem>("in_particlesystem")->set(producer.published(), 0);
    }

private:
    template <typename P>
    static P* typed(qel_module_param_abs* p, const char* name) {
        EXPECT_NE(p, nullptr) << "no parameter " << name;
        return static_cast<P*>(p);
    }
};

inline bool same_particle(const qel_particle& a, const qel_particle& b) {
    return std::memcmp(&a, &b, sizeof(qel_particle)) == 0;
}

inline std::string describe_particle(const qel_particle& p) {
    return "pos(" + std::to_string(p.position.x) + "," + std::to_string(p.position.y) + "," +
           std::to_string(p.position.z) + ") speed(" + std::to_string(p.speed.x) + "," +
           std::to_string(p.speed.y) + "," + std::to_string(p.speed.z) + ") size " +
           std::to_string(p.size) + " birth " + std::to_string(p.birth_size) + " age " +
           std::to_string(p.age) + " life " + std::to_string(p.lifetime) + " alpha " +
           std::to_string(p.color.a);
}

// The value a draw r gives as a unit draw.
inline double unit_of(int r) { return double(r % 32768 % 1000) / 1000.0; }
