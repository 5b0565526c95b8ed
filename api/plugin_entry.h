// The two functions every plug-in library exports under their plain names.
// Each library defines them once, in its plugin.cpp; nothing else leaves the
// library (hidden visibility plus an export list).
#pragma once

#include "module.h"

#define QEL_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

QEL_PLUGIN_EXPORT int get_num_modules();
QEL_PLUGIN_EXPORT qel_module* create_new_module(int index);

// The host resolves these two names.
using qel_get_num_modules_fn = int (*)();
using qel_create_new_module_fn = qel_module* (*)(int);
