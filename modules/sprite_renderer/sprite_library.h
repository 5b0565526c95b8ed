// The module table of renderers.particlesystems.sprites: one module, the
// sprite renderer ("renderers;particlesystems;sprites"), for any index.
#pragma once

#include "module.h"

int sprite_module_count();

// A new sprite renderer, whatever the index. Allocation failure raises
// std::bad_alloc.
qel_module* create_sprite_module(int index);
