// The display and GL context of a benchmark program that draws.
#pragma once

#include <cstdio>
#include <exception>
#include <memory>

#include "render/gl_context.h"
#include "render/virtual_display.h"

// Opens a display (a private Xvfb when there is none) into `xvfb`, for a
// program whose runs make their own contexts. When none can be had, prints
// one line saying that `program` is skipped and returns false.
inline bool open_benchmark_display(const char* program, std::unique_ptr<qel_host::virtual_display>& xvfb) {
    try {
        if (!qel_host::has_display()) xvfb = std::make_unique<qel_host::virtual_display>();
    } catch (const std::exception& e) {
        std::printf("%s skipped: %s\n", program, e.what());
        return false;
    }
    return true;
}

// Opens a display (a private Xvfb when there is none) into `xvfb` and an
// offscreen context of width x height into `context`. When either cannot be
// had, prints one line saying that `program` is skipped and returns false.
inline bool open_benchmark_gl(const char* program, int width, int height,
                              std::unique_ptr<qel_host::virtual_display>& xvfb,
                              std::unique_ptr<qel_host::offscreen_gl_context>& context) {
    try {
        if (!qel_host::has_display()) xvfb = std::make_unique<qel_host::virtual_display>();
        context = std::make_unique<qel_host::offscreen_gl_context>(width, height);
    } catch (const std::exception& e) {
        std::printf("%s skipped: %s\n", program, e.what());
        return false;
    }
    return true;
}
