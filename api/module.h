// The module base class, the description record and the engine state: what
// the host and every module know of each other.
//
// The host drives a module only through the eighteen virtual operations below,
// in exactly this table order, and through the public fields. There is no
// virtual destructor: the host destroys a module through its base part, so a
// module class must free everything it allocated in release_resources() and
// must not rely on its own destructor running.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dyn_array.h"
#include "parameter.h"

// Filled by the host before every frame.
struct qel_engine_state {
    int32_t host_field;  // the host's; no module reads it
    float frame_delta;   // time since the previous frame
};

// Host-owned; describe() writes its five texts.
struct qel_module_description {
    int32_t host_field = 0;  // the host's
    dyn_string module_path;  // "category;group;name"
    dyn_string description_text;
    int32_t host_word = 0;   // the host's
    dyn_string input_spec;   // parameter spec grammar
    dyn_string output_spec;
    dyn_string component_kind;  // "mesh:small", "render" or "particlesystem"
};

class qel_module {
public:
    qel_engine_state* engine_state = nullptr;
    dyn_string host_text;
    int32_t host_number = 1;
    bool declared = false;
    bool host_flag = false;
    int32_t host_value = 0;  // written only by set_host_value

    virtual void host_call_a() {}
    virtual void describe(qel_module_description& info) { (void)info; }
    virtual void declare_parameters(qel_param_list& in, qel_param_list& out) = 0;
    virtual void host_call_b() {}
    virtual int host_check_a() { return 1; }
    virtual int host_check_b() { return 0; }
    virtual dyn_string host_message() { return dyn_string(); }
    virtual void set_host_value(int v) { host_value = v; }
    virtual void host_call_c() {}
    virtual int host_check_c() { return 1; }
    virtual void host_call_d() {}
    virtual void host_call_e() {}
    virtual void host_call_f() {}
    virtual void compute() {}
    virtual void render_output() {}
    virtual void host_call_g() {}
    virtual void host_call_h() {}
    virtual void release_resources() {}

    // The host frees a module through this base part; without a virtual
    // destructor the size of the real object is unknown there, so the
    // deallocation must not be a sized one.
    static void operator delete(void* p) { ::operator delete(p); }

protected:
    qel_module() = default;
};

static_assert(sizeof(qel_engine_state) == 8 && offsetof(qel_engine_state, frame_delta) == 4,
              "engine state: host word, frame delta");
static_assert(offsetof(qel_module_description, module_path) == 8, "description layout");
static_assert(offsetof(qel_module_description, description_text) == 32, "description layout");
static_assert(offsetof(qel_module_description, host_word) == 56, "description layout");
static_assert(offsetof(qel_module_description, input_spec) == 64, "description layout");
static_assert(offsetof(qel_module_description, output_spec) == 88, "description layout");
static_assert(offsetof(qel_module_description, component_kind) == 112, "description layout");
static_assert(sizeof(qel_module) == 56, "module base: table, state, text, number, flags, value");

// Destroys a module the way the host does: base part only.
inline void destroy_module(qel_module* m) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
    delete m;
#pragma GCC diagnostic pop
}
