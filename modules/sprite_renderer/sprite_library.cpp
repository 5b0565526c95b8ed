/*
 * Reports one module; creation ignores the index and never returns null.
 */
#include "sprite_library.h"

#include "sprite_renderer.h"

int sprite_module_count() { return 1; }

qel_module* create_sprite_module(int) { return new qel_module_plugin; }
