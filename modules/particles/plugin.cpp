// The two exports of particlesystems.generators.fountain. Everything else
// lives in the static library, so the tests run the same object code.
#include "fountain_library.h"
#include "plugin_entry.h"

int get_num_modules() { return fountain_module_count(); }

qel_module* create_new_module(int index) { return create_fountain_module(index); }
