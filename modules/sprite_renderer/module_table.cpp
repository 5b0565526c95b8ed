/*
 * Reports one module and allocates a new sprite renderer per call.
 */
#include "module_table.h"

#include "sprite_renderer.h"

int sprite_renderer_module_count() { return sprite_renderer_module_count_value; }

qel_module* create_sprite_renderer_module(int) { return new qel_module_plugin; }
