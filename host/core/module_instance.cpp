/*
 * Drives one plug-in module through its life and turns exceptions from it into errors that name
 * it. create makes the module, sets its engine state and describes it; declare must then succeed
 * once before compute or render_output is let through, and release ends the frames. After
 * creation, these calls go through guarded, which rethrows an exception as module_error and,
 * through call_record, publishes the running operation in one process-wide slot. The exit handler
 * reads that slot to tell a module ending the process from an ordinary exit.
 */
#include "core/module_instance.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/text.h"

namespace qel_host {

namespace {

// The module operation in progress, for the exit report: each call_record
// sets it for the length of one call and puts back what it found.
struct module_call {
    const std::string* name;  // the identifier, or "module N of 'library'"
    bool has_identifier;
    const char* operation;
};

std::atomic<const module_call*> call_in_progress{nullptr};
std::atomic<bool> exits_reported{true};

// Runs from exit() and quick_exit(): a module ended the process in the
// middle of one of its operations. Nothing of the host's teardown runs after
// it (its destructors would meet a module halfway through a call).
void report_exit_during_module_call() {
    const module_call* call = call_in_progress.load();
    if (!call || !exits_reported.load()) return;
    const std::string who = call->has_identifier ? "module " + in_quotes(*call->name) : *call->name;
    const std::string line = "qel-host: " + who + " ended the process during " + call->operation + "\n";
    // _exit below does not flush stdio buffers, so output already printed would be lost without
    // this; it also puts that output ahead of the report.
    std::fflush(nullptr);
    for (size_t done = 0; done < line.size();) {
        const ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    // Ends at once with the fixed status and skips the exit handlers still to run; calling exit
    // again from inside a handler is undefined.
    _exit(module_exit_status);
}

// Keeps a pointer to the caller's name and publishes the address of its own call_, so the name
// must outlive the record and the record cannot be copied. Records nest: an inner one puts the
// outer one back, so they must end in reverse order.
class call_record {
public:
    call_record(const std::string& name, bool has_identifier, const char* operation)
        : call_{&name, has_identifier, operation} {
        // Registered once, at the first module call. Exit handlers run in reverse order of
        // registration, so this one comes before the teardown of whatever was set up earlier.
        [[maybe_unused]] static const bool registered = [] {
            std::atexit(report_exit_during_module_call);
#ifndef _WIN32  // MinGW's runtime has no quick_exit
            std::at_quick_exit(report_exit_during_module_call);
#endif
            return true;
        }();
        outer_ = call_in_progress.exchange(&call_);
    }
    ~call_record() { call_in_progress.store(outer_); }
    call_record(const call_record&) = delete;
    call_record& operator=(const call_record&) = delete;

private:
    module_call call_;
    const module_call* outer_ = nullptr;
};

// Must be called from inside a catch block: a bare throw with no exception being handled ends the
// process.
std::string reason_of_current_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

void destroy_parameters(qel_param_list& list) {
    for (uint32_t i = 0; i < list.parameters.count; ++i) {
        destroy_parameter(list.parameters.data[i]);
        list.parameters.data[i] = nullptr;
    }
    list.parameters.count = 0;
}

}  // namespace

void report_module_exits(bool on) { exits_reported.store(on); }

module_error::module_error(const std::string& reference, const std::string& module_name,
                           const std::string& operation, const std::string& reason)
    : host_error(reference + ": " + escaped(reason) + " in " + operation),
      module_name_(module_name),
      operation_(operation),
      reason_(reason) {}

std::string to_string(const dyn_string& text) {
    const uint32_t n = text.length();
    return n ? std::string(text.data, n) : std::string();
}

// Returns the first match when two parameters share a name. Null slots are skipped, and an empty
// name is matched by length alone, so its data pointer is not read.
qel_module_param_abs* find_parameter(const qel_param_list& list, std::string_view name) {
    const auto& params = list.parameters;
    for (uint32_t i = 0; i < params.count; ++i) {
        qel_module_param_abs* p = params.data[i];
        if (!p) continue;
        const uint32_t n = p->name.length();
        if (n == name.size() && (n == 0 || name.compare(0, n, p->name.data, n) == 0)) return p;
    }
    return nullptr;
}

std::unique_ptr<module_instance> module_instance::create(std::shared_ptr<const plugin_library> library,
                                                         int index, qel_engine_state* engine_state) {
    const std::string fallback_name = "module " + std::to_string(index) + " of " + in_quotes(library->name());
    qel_module* module = nullptr;
    try {
        const call_record call(fallback_name, false, "create_new_module");
        module = library->create_module(index);
    } catch (...) {
        throw module_error(fallback_name, fallback_name, "create_new_module", reason_of_current_exception());
    }
    if (!module)
        throw host_error("library " + in_quotes(library->name()) + " made no module for index " +
                         std::to_string(index) + " (create_new_module answered null)");

    std::unique_ptr<module_instance> instance;
    try {
        instance.reset(new module_instance(std::move(library), fallback_name, module));
    } catch (...) {  // out of memory for the host's own records: give the module back
        module->release_resources();
        destroy_module(module);
        throw;
    }
    // Set before describe, so that the module already finds its engine state there. If describe
    // throws, the instance's destructor releases and destroys the module.
    module->engine_state = engine_state;
    instance->describe();
    return instance;
}

module_instance::module_instance(std::shared_ptr<const plugin_library> library, std::string name, qel_module* module)
    : library_(std::move(library)), module_(module), name_(std::move(name)) {}

// The module goes before its parameters, since it may still point to them while it is destroyed.
// library_ is the first member and so is destroyed last, which keeps this instance's hold on the
// library until then.
module_instance::~module_instance() {
    try {
        release();  // does nothing when released already
    } catch (const host_error&) {
        // Reported only to callers of release(); destruction goes on.
    }
    {
        const call_record call(name_, has_identifier_, "destruction");
        destroy_module(module_);
    }
    destroy_parameters(inputs_);
    destroy_parameters(outputs_);
}

std::string module_instance::reference() const {
    return has_identifier_ ? "module " + in_quotes(name_) : name_;
}

template <typename Operation>
void module_instance::guarded(const char* operation, Operation&& op) {
    try {
        const call_record call(name_, has_identifier_, operation);
        op();
    } catch (...) {
        throw module_error(reference(), name_, operation, reason_of_current_exception());
    }
}

void module_instance::describe() {
    guarded("describe", [&] { module_->describe(description_); });
    texts_.module_path = to_string(description_.module_path);
    texts_.description_text = to_string(description_.description_text);
    texts_.input_spec = to_string(description_.input_spec);
    texts_.output_spec = to_string(description_.output_spec);
    texts_.component_kind = to_string(description_.component_kind);
    // An empty path keeps the name the instance had, for instance "module 2 of 'faulty_modules'";
    // a path, once given, makes messages quote the identifier.
    if (!texts_.module_path.empty()) {
        name_ = texts_.module_path;
        has_identifier_ = true;
    }
}

void module_instance::declare() {
    if (released_) throw host_error(reference() + " is released and cannot declare parameters");
    if (state_ != life_state::created)
        throw host_error(reference() + " has declared its parameters already");
    state_ = life_state::declare_failed;  // until declare_parameters returns
    guarded("declare_parameters", [&] { module_->declare_parameters(inputs_, outputs_); });
    state_ = life_state::declared;
}

void module_instance::run_step(const char* operation, void (qel_module::*step)()) {
    if (released_) throw host_error(reference() + " is released; " + operation + " refused");
    if (state_ == life_state::created)
        throw host_error(reference() + " has not declared its parameters; " + operation + " refused");
    if (state_ == life_state::declare_failed)
        throw host_error(reference() + " failed in declare_parameters and cannot run");
    guarded(operation, [&] { (module_->*step)(); });
}

void module_instance::compute() { run_step("compute", &qel_module::compute); }

void module_instance::render_output() { run_step("render_output", &qel_module::render_output); }

// Goes to guarded directly and not through run_step, so a module that never declared, or failed
// to, is still released. The flag is set first, so the destructor does not repeat a release that
// threw.
void module_instance::release() {
    if (released_) return;
    released_ = true;  // once, even if it throws
    guarded("release_resources", [&] { module_->release_resources(); });
}

}  // namespace qel_host
