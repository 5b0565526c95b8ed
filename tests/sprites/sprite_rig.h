// A stand-in for the host around one sprite renderer: it owns the parameter
// lists, declares the module, lets a test place a particle system and a
// texture on the inputs, and in the end releases and destroys everything the
// way the host does (release_resources, destroy_module, destroy_parameter).
#pragma once

#include <gtest/gtest.h>

#include "module.h"
#include "parameter.h"
#include "particles.h"
#include "module_table.h"
#include "sprite_renderer.h"
#include "tested_modules.h"
#include "texture/texture.h"

inline constexpr char sprites_library[] = "renderers.particlesystems.sprites";
using sprites_table = tested_modules<sprites_library, sprite_renderer_module_count, create_sprite_renderer_module>;

struct sprite_rig {
    qel_param_list in;
    qel_param_list out;
    qel_module_plugin* module;
    dyn_array<qel_particle> particles{100};
    qel_particlesystem system{};

    sprite_rig() : module(static_cast<qel_module_plugin*>(sprites_table::create(0))) {
        module->declare_parameters(in, out);
        system.particles = &particles;
    }
    ~sprite_rig() {
        module->release_resources();
        destroy_module(module);
        for (qel_param_list* list : {&in, &out})
            for (uint32_t i = 0; i < list->parameters.count; ++i) destroy_parameter(list->parameters.data[i]);
    }
    sprite_rig(const sprite_rig&) = delete;
    sprite_rig& operator=(const sprite_rig&) = delete;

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
    int render_out() const { return module->render_out_param->value[0]; }
};
