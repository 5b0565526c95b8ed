// The shared host stand-in (tests/support/hosted_rig.h) around one sprite
// renderer, with a particle system and a texture a test places on the inputs.
#pragma once

#include <gtest/gtest.h>

#include "hosted_rig.h"
#include "module.h"
#include "parameter.h"
#include "particles.h"
#include "module_table.h"
#include "sprite_renderer.h"
#include "tested_modules.h"
#include "texture/texture.h"

// Named array with static storage, because a string literal cannot itself be a template argument.
inline constexpr char sprites_library[] = "renderers.particlesystems.sprites";
using sprites_table = tested_modules<sprites_library, sprite_renderer_module_count, create_sprite_renderer_module>;

struct sprite_rig : hosted_rig<sprites_table::create, qel_module_plugin> {
    dyn_array<qel_particle> particles{100};
    qel_particlesystem system{};

    // Creates module 0 of the table and declares its parameters before the body runs. The record
    // points at the rig's own array, so particles added later are reachable through it.
    sprite_rig() : hosted_rig(0) { system.particles = &particles; }
    // Writes at index count, one past the last particle, and so relies on at() to extend the
    // array.
    qel_particle& add_particle(vector3 position, color4 color, float size, float age, float lifetime) {
        qel_particle& p = particles.at(particles.count);
        p.position = position;
        p.color = color;
        p.size = size;
        p.age = age;
        p.lifetime = lifetime;
        return p;
    }

    void give_particles() { module->particlesystem_param->set(system, 0); }
    void give_texture(const qel_texture& t) { module->texture_param->set(t, 0); }
    void set_size(float s) { module->size_param->set(s, 0); }
    void set_angle(float turns) { module->angle_param->set(turns, 0); }
    // Reads the output's stored value directly; call compute() or frame() first to see a frame's
    // result.
    int render_out() const { return module->render_out_param->value[0]; }
};
