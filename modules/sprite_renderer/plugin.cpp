// The two exports of renderers.particlesystems.sprites. Everything else stays
// hidden in the static library, so the tests run the same object code.
#include "module_table.h"
#include "plugin_entry.h"

int get_num_modules() { return sprite_renderer_module_count(); }

qel_module* create_new_module(int index) { return create_sprite_renderer_module(index); }
