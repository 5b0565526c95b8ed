// The particle system record that emitters publish and modifiers and renderers
// read in place.
//
// qel_particlesystem is two words: a timestamp and a pointer to the emitter's
// particle array. Copying the record copies only these; every copy shares the
// one array, which only its emitter frees or resizes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dyn_array.h"
#include "mesh.h"

// 21 floats and nothing else.
struct qel_particle {
    vector3 position;
    vector3 speed;
    color4 color;
    color4 second_color;   // carried, never read or written after construction
    vector3 random_vector; // drawn at every birth, read by nobody here
    float birth_size;
    float size;
    float age;
    float lifetime;
    qel_particle() : birth_size(0.0f), size(0.0f), age(0.0f), lifetime(0.0f) {}
};

constexpr uint32_t particle_array_increment = 100;

struct qel_particlesystem {
    int32_t timestamp;
    dyn_array<qel_particle>* particles;
};

static_assert(sizeof(qel_particle) == 21 * sizeof(float), "a particle is 21 floats");
static_assert(offsetof(qel_particle, speed) == 12, "particle layout");
static_assert(offsetof(qel_particle, color) == 24, "particle layout");
static_assert(offsetof(qel_particle, second_color) == 40, "particle layout");
static_assert(offsetof(qel_particle, random_vector) == 56, "particle layout");
static_assert(offsetof(qel_particle, birth_size) == 68, "particle layout");
static_assert(offsetof(qel_particle, size) == 72, "particle layout");
static_assert(offsetof(qel_particle, age) == 76, "particle layout");
static_assert(offsetof(qel_particle, lifetime) == 80, "particle layout");
static_assert(sizeof(qel_particlesystem) == 16, "timestamp, padding, pointer");
static_assert(offsetof(qel_particlesystem, particles) == 8, "particle system layout");
