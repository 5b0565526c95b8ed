// The two exports of renderers.particlesystems.sprites. Everything else
// lives in the static library, so the tests run the same object code.
#include "plugin_entry.h"
#include "sprite_library.h"

int get_num_modules() { return sprite_module_count(); }

qel_module* create_new_module(int index) { return create_sprite_module(index); }
