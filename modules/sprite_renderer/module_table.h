// The module table of renderers.particlesystems.sprites. plugin.cpp forwards
// the two exported entry points here; tests call these directly.
#pragma once

#include "module.h"

// Index of each module, as the host passes it to create_new_module; this
// library ignores the index and always makes its one module.
enum sprite_renderer_index : int {
    sprite_renderer_sprites = 0,  // qel_module_plugin, renderers;particlesystems;sprites
    sprite_renderer_module_count_value = 1,
};

int sprite_renderer_module_count();

// A new sprite renderer, whatever the index.
// Raises std::bad_alloc when the module cannot be allocated; nothing is
// left behind then.
qel_module* create_sprite_renderer_module(int index);
