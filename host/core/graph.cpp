/*
 * Holds module instances, the connections between them and the loop that runs them frame by frame.
 * Adding a module creates and declares it, which makes its parameters available; connecting
 * resolves two of them to pointers, and each frame copies through these pointers just before the
 * consumer computes. An instance id is an index into both the instance list and the list of
 * incoming connections, so the two must grow together. The modules are created with the address of
 * the graph's one engine state.
 */
#include "core/graph.h"

#include <algorithm>

#include "core/parameter_values.h"
#include "core/text.h"
#include "core/spec_parser.h"

namespace qel_host {

graph::graph(plugin_path plugins, symbol_scope scope) : plugins_(std::move(plugins)), scope_(scope) {}

// A destructor must not let an exception out, hence the catch. The instances are popped from the
// back so that the order is fixed, last added first; clearing the vector would not promise that.
graph::~graph() {
    try {
        release_all();
    } catch (const host_error&) {
        // Destruction goes on; call release_all() first to see the error.
    }
    // Consumers before producers, though after release_all no module reads
    // another's record any more.
    while (!instances_.empty()) instances_.pop_back();
}

std::shared_ptr<const plugin_library> graph::library(std::string_view name) {
    auto found = libraries_.find(name);
    if (found != libraries_.end()) return found->second;
    // If opening throws, nothing has been stored, so a later call for the same name tries again.
    std::shared_ptr<const plugin_library> opened = plugin_library::open(plugins_, name, scope_);
    libraries_.emplace(std::string(name), opened);
    return opened;
}

instance_id graph::add_module(std::string_view library_name, int index) {
    return add_module(library(library_name), index);
}

instance_id graph::add_module(std::shared_ptr<const plugin_library> library, int index) {
    const int count = library->module_count();
    if (index < 0 || index >= count)
        throw host_error("library " + in_quotes(library->name()) + " has " + std::to_string(count) +
                         " module" + (count == 1 ? "" : "s") + "; there is no module " + std::to_string(index));
    // The new instance stays in a local pointer until declare() succeeds; a throw destroys it and
    // leaves the graph's lists as they were.
    std::unique_ptr<module_instance> made = module_instance::create(std::move(library), index, &engine_state_);
    made->declare();
    instances_.push_back(std::move(made));
    // Keeps one incoming list per instance, at the same index, even for a module that is never
    // connected.
    incoming_.emplace_back();
    return instances_.size() - 1;
}

module_instance& graph::instance(instance_id id) {
    if (id >= instances_.size())
        throw host_error("there is no module instance " + std::to_string(id) + " in the graph (it has " +
                         std::to_string(instances_.size()) + ")");
    return *instances_[id];
}

void graph::connect(instance_id producer, std::string_view output, instance_id consumer, std::string_view input) {
    // Every check comes before the first change to the lists, so a refused connection leaves the
    // graph as it was.
    module_instance& from_instance = instance(producer);
    module_instance& to_instance = instance(consumer);
    qel_module_param_abs* from = from_instance.output(output);
    if (!from)
        throw host_error("module " + in_quotes(from_instance.name()) + " has no output " + in_quotes(output));
    qel_module_param_abs* to = &input_of(consumer, input);
    if (from->type_code != to->type_code)
        throw host_error("cannot connect " + in_quotes(from_instance.name()) + " output " + in_quotes(output) + " (" +
                         std::string(type_name_of(from->type_code)) + ") to " + in_quotes(to_instance.name()) +
                         " input " + in_quotes(input) + " (" + std::string(type_name_of(to->type_code)) +
                         "): the types differ");
    // The types are equal at this point, so testing one side is enough. An arity of 0 marks a type
    // whose values the host cannot copy.
    if (arity_of(from->type_code) == 0)
        throw host_error("this host cannot carry values of type " + std::string(type_name_of(from->type_code)) +
                         " (type code " + std::to_string(from->type_code) + ") between modules");
    // Compares the resolved parameters, not the names.
    for (size_t c : incoming_[consumer])  // only the consumer's own: linear to build a graph
        if (connections_[c].to == to)
            throw host_error("input " + in_quotes(input) + " of " + in_quotes(to_instance.name()) +
                             " is connected already; an input takes one producer");
    connections_.push_back({producer, std::string(output), consumer, std::string(input), from, to});
    // Stores an index because connections_ may move its elements when it grows, which would leave
    // pointers into it dangling.
    incoming_[consumer].push_back(connections_.size() - 1);
}

qel_module_param_abs& graph::input_of(instance_id consumer, std::string_view input) {
    module_instance& target = instance(consumer);
    qel_module_param_abs* p = target.input(input);
    if (!p) throw host_error("module " + in_quotes(target.name()) + " has no input " + in_quotes(input));
    return *p;
}

void graph::set_input(instance_id consumer, std::string_view input, const std::vector<float>& components) {
    set_number_components(input_of(consumer, input), components);
}

void graph::set_input(instance_id consumer, std::string_view input, const qel_texture& texture) {
    set_texture(input_of(consumer, input), texture);
}

bool graph::is_connected_input(const qel_module_param_abs* input) const {
    // Compares by address; a null pointer gives false, since a stored connection always has a real
    // input.
    return std::any_of(connections_.begin(), connections_.end(), [&](const connection& c) { return c.to == input; });
}

void graph::run_frame(float frame_delta, frame_observer* observer) {
    engine_state_.frame_delta = frame_delta;
    for (instance_id id = 0; id < instances_.size(); ++id) {
        if (observer) observer->before_module(id);
        // Copying here, not for all modules up front, lets a value cross a chain in one frame:
        // with 0 feeding 1 and 1 feeding 2, module 2 sees what module 0 computed this frame.
        // Copied up front, each link would add a frame of delay.
        for (size_t c : incoming_[id]) copy_value(*connections_[c].from, *connections_[c].to);
        instances_[id]->compute();
        if (observer) observer->after_module(id);
    }
    // Reached only when every module has computed; a frame stopped by an exception is not counted.
    ++frame_count_;
}

void graph::render(instance_id id) { instance(id).render_output(); }

void graph::release_all() {
    // The first error is copied because the caught one ends with its handler, while the loop must
    // still reach the remaining modules. Later errors are dropped.
    std::unique_ptr<module_error> first_error;
    for (auto& m : instances_) {
        try {
            m->release();
        } catch (const module_error& e) {
            if (!first_error) first_error = std::make_unique<module_error>(e);
        }
    }
    if (first_error) throw *first_error;
}

}  // namespace qel_host
