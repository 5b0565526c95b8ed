// A scriptable window-system backend for tests: no window system at all.
//
//   window_gl::fake_backend ws;
//   ws.flags.wgl_arb_pbuffer = true; ...        // what extensions() reports
//   ws.fail("create_pbuffer");                  // that step fails from now on
//   window_gl::use(&ws);
//   ... code under test ...
//   window_gl::use(nullptr);
//   ws.calls                                    // every call, in order, with its arguments
//
// Handles are made-up addresses, never dereferenced. The fake keeps which
// contexts, pixel buffers and buffer surfaces are alive, so that a test can
// prove that everything made was released, and which surface and context
// are current (at first the caller's: caller_dc, caller_context).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "window_gl.h"

namespace window_gl {

class fake_backend final : public backend {
public:
    struct call {
        std::string name;
        std::vector<intptr_t> args;  // handles and numbers, in the order of the signature
        std::vector<int> list;       // an attribute list, pairs and the closing 0
    };

    // --- script ---
    extension_flags flags;
    // Operations (by their names in window_gl::backend) that fail.
    void fail(const std::string& operation) { failing_.insert(operation); }
    void stop_failing(const std::string& operation) { failing_.erase(operation); }
    // What choose_pixel_format finds: this many formats, the first one this.
    unsigned formats_found = 1;
    int chosen_format = 7;
    // Pixel-format attributes answer what the chosen list asked for, unless
    // given here; those in failing_attributes make the query fail.
    std::map<int, int> format_answers;
    std::set<int> failing_attributes;
    // The size query_pbuffer reports; 0 means the size asked for.
    int pbuffer_width = 0, pbuffer_height = 0;

    // --- record ---
    std::vector<call> calls;
    // Told of each call as it is recorded, e.g. to place it among the GL calls.
    std::function<void(const call&)> on_call;
    const device_context caller_dc = reinterpret_cast<device_context>(0xDC00);
    const gl_context caller_context = reinterpret_cast<gl_context>(0xC000);
    device_context current_dc_value = caller_dc;
    gl_context current_context_value = caller_context;
    std::set<void*> live_contexts, live_pbuffers, live_pbuffer_dcs;

    // Names of the calls in order.
    std::vector<std::string> call_names() const;
    // The n-th call of that name, or nullptr.
    const call* find(const std::string& name, int n = 0) const;
    // How many calls of that name.
    int count(const std::string& name) const;
    // Nothing made is still alive.
    bool all_released() const { return live_contexts.empty() && live_pbuffers.empty() && live_pbuffer_dcs.empty(); }

    WINDOW_GL_BACKEND_OPERATIONS

private:
    bool failing(const std::string& operation) const { return failing_.count(operation) != 0; }
    call& record(const std::string& name, std::vector<intptr_t> args, const int* list = nullptr);
    void* make_handle(uintptr_t kind);

    std::set<std::string> failing_;
    std::map<int, int> requested_;  // the last pixel-format list asked for
    std::map<void*, std::pair<int, int>> pbuffer_sizes_;
    uintptr_t next_handle_ = 1;
};

}  // namespace window_gl
