// The host stand-in of tests/support, around one fountain module, and the
// particle comparisons the particle tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "module_table.h"
#include "hosted_rig.h"
#include "tested_modules.h"
#include "particles.h"

// Short names for the library's module indices.
constexpr int emitter_module = particles_emitter;
constexpr int wind_module = particles_wind;
constexpr int size_noise_module = particles_size_noise;

inline constexpr char fountain_library[] = "particlesystems.generators.fountain";
using fountain_table = tested_modules<fountain_library, particles_module_count, create_particles_module>;
using module_rig = hosted_rig<fountain_table::create>;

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
