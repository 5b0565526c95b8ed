// The module table of renderers.particlesystems.sprites: one module, the
// sprite renderer ("renderers;particlesystems;sprites"), for any index.
#pragma once

#include "module.h"

// Index of each module, as the host passes it to create_new_module; the
// library ignores the index and always makes its one module.
enum sprite_index : int {
    sprite_renderer = 0,  // qel_module_plugin, renderers;particlesystems;sprites
    sprite_module_count_value = 1,
};

int sprite_module_count();

// A new sprite renderer, whatever the index. Allocation failure raises
// std::bad_alloc.
qel_module* create_sprite_module(int index);
