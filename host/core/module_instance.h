// One module object and everything the host owns for it.
//
// The life of a module, as the host drives it:
//
//   create_new_module(index)  -> engine_state set -> describe
//   declare_parameters(in, out)              once
//   compute / render_output                  every frame
//   release_resources                        once
//   destroy through the base part, then every parameter with destroy_parameter
//
// A module_instance holds the module, its description record, its two
// parameter lists and the library it came from (so the library stays loaded
// while the module lives). An exception leaving any module operation is
// caught and raised again as module_error, naming the module:
//
//   module 'mesh;particles;mesh_disc': std::bad_alloc in compute
//
// The host also knows which module operation is running. A module that ends
// the process from inside one (exit, quick_exit) leaves one line on
// standard error, and the process ends with status 3, the status of a
// module failure, whatever status the module chose:
//
//   qel-host: module 'test;faults;square' ended the process during compute
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/host_error.h"
#include "core/plugin_library.h"
#include "module.h"
#include "parameter.h"

namespace qel_host {

class module_error : public host_error {
public:
    // `reference` is how the message names the module: "module 'mesh;solid;metaballs'",
    // or "module 2 of 'faulty_modules'" for one that has not described itself.
    module_error(const std::string& reference, const std::string& module_name, const std::string& operation,
                 const std::string& reason);
    const std::string& module_name() const { return module_name_; }
    const std::string& operation() const { return operation_; }  // "compute", "declare_parameters", ...
    // What the exception said, as it said it; the message (what()) shows it
    // escaped, since a module's text may hold anything.
    const std::string& reason() const { return reason_; }

private:
    std::string module_name_;
    std::string operation_;
    std::string reason_;
};

// The status a process ends with when a module ends it during one of its
// operations (module_exit_status, after the message above).
constexpr int module_exit_status = 3;

// On by default. Off, a module ending the process ends it as it asked, with
// no message: for a process whose parent judges how it ended (validate's
// children).
void report_module_exits(bool on);

// The description texts as plain strings.
struct module_texts {
    std::string module_path;
    std::string description_text;
    std::string input_spec;
    std::string output_spec;
    std::string component_kind;
};

std::string to_string(const dyn_string& text);

// The parameter of `list` named `name`, or null.
qel_module_param_abs* find_parameter(const qel_param_list& list, std::string_view name);

class module_instance {
public:
    // Makes module `index` of `library`, points its engine_state at
    // `engine_state` and describes it. Throws host_error when the library
    // answers null and module_error when the module throws.
    static std::unique_ptr<module_instance> create(std::shared_ptr<const plugin_library> library, int index,
                                                   qel_engine_state* engine_state);

    module_instance(const module_instance&) = delete;
    module_instance& operator=(const module_instance&) = delete;
    // Releases the module if release() has not run (an exception from it is
    // swallowed here: call release() to see it), destroys it, then frees its
    // parameters.
    ~module_instance();

    // The module's identifier, or "module <index> of '<library>'" while it
    // has described none.
    const std::string& name() const { return name_; }
    // How messages refer to it: "module 'mesh;solid;metaballs'", or the
    // phrase above.
    std::string reference() const;
    const module_texts& texts() const { return texts_; }
    const plugin_library& library() const { return *library_; }

    // Calls describe again and refreshes texts().
    void describe();
    // declare_parameters, once. A second call is refused. If the module
    // throws, the parameters it made so far stay in the lists (and are freed
    // with the instance) and the module never runs.
    void declare();
    // One frame's work. Refused before a successful declare() and after release().
    void compute();
    void render_output();
    // release_resources, once; later calls do nothing.
    void release();

    bool is_declared() const { return state_ == life_state::declared; }
    bool is_released() const { return released_; }

    qel_param_list& inputs() { return inputs_; }
    qel_param_list& outputs() { return outputs_; }
    const qel_param_list& inputs() const { return inputs_; }
    const qel_param_list& outputs() const { return outputs_; }
    qel_module_param_abs* input(std::string_view name) const { return find_parameter(inputs_, name); }
    qel_module_param_abs* output(std::string_view name) const { return find_parameter(outputs_, name); }

    qel_module& module() { return *module_; }

private:
    enum class life_state { created, declared, declare_failed };

    module_instance(std::shared_ptr<const plugin_library> library, std::string name, qel_module* module);
    template <typename Operation>
    void guarded(const char* operation, Operation&& op);
    // One frame's `step`, refused unless the module is declared and not released.
    void run_step(const char* operation, void (qel_module::*step)());

    std::shared_ptr<const plugin_library> library_;
    qel_module* module_;
    std::string name_;
    bool has_identifier_ = false;
    module_texts texts_;
    qel_module_description description_;
    qel_param_list inputs_;
    qel_param_list outputs_;
    life_state state_ = life_state::created;
    bool released_ = false;
};

}  // namespace qel_host
