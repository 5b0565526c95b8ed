// A graph of module instances and the per-frame loop that runs it.
//
//   graph g(plugins);
//   auto emitter = g.add_module("particlesystems.generators.fountain", 0);
//   auto wind    = g.add_module("particlesystems.generators.fountain", 1);
//   g.connect(emitter, "particlesystem", wind, "in_particlesystem");
//   g.set_input(wind, "wind", {0.5f, 0, 0});
//   for (...) g.run_frame(1.0f / 60);
//
// Modules run in the order they were added. Before a module computes, every
// connection into it copies the producer's current output value into its
// input, in the order the connections were made; so a producer added before
// its consumer hands over this frame's value, and one added after it (a
// feedback loop) hands over the previous frame's. Render-kind modules are
// computed too (their compute does nothing) and drawn by the caller through
// render(), which draws with the inputs of the last frame.
//
// Every module shares the graph's engine state; run_frame stores the frame
// delta there first. Destroying the graph releases every module, in the
// order added, before destroying any of them.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/module_instance.h"
#include "core/plugin_library.h"
#include "module.h"

namespace qel_host {

using instance_id = size_t;

// Told around each module's step of a frame (its inputs, then its compute),
// so that a caller can time the modules one by one or tell which one failed.
// after_module is not called for a module that throws.
class frame_observer {
public:
    virtual void before_module(instance_id id) = 0;
    virtual void after_module(instance_id id) = 0;

protected:
    ~frame_observer() = default;
};

struct connection {
    instance_id producer;
    std::string output;
    instance_id consumer;
    std::string input;
    qel_module_param_abs* from;  // the producer's output parameter
    qel_module_param_abs* to;    // the consumer's input parameter
};

class graph {
public:
    explicit graph(plugin_path plugins, symbol_scope scope = symbol_scope::local);
    graph(const graph&) = delete;
    graph& operator=(const graph&) = delete;
    ~graph();

    // The library of that name, loaded on first use and kept while the graph lives.
    std::shared_ptr<const plugin_library> library(std::string_view name);

    // Creates module `index` of the library, describes it and declares its
    // parameters. Throws host_error (the graph is unchanged then).
    instance_id add_module(std::string_view library_name, int index);
    // The same for a library that is already open (built-in or test modules).
    instance_id add_module(std::shared_ptr<const plugin_library> library, int index);

    // Connects an output of `producer` to an input of `consumer`. Throws
    // host_error for an unknown instance or parameter, a type mismatch and an
    // input that is connected already.
    void connect(instance_id producer, std::string_view output, instance_id consumer, std::string_view input);

    // Gives a float, float3 or float4 input a value, as if a user typed it.
    // A connected input takes its producer's value again every frame.
    void set_input(instance_id consumer, std::string_view input, const std::vector<float>& components);
    // Gives a texture input a copy of `texture`; the caller keeps owning the
    // GL texture and must outlive the modules' use of it.
    void set_input(instance_id consumer, std::string_view input, const qel_texture& texture);
    // True when a connection feeds that input parameter.
    bool is_connected_input(const qel_module_param_abs* input) const;

    // One frame: frame delta, then for each module in order its connected
    // inputs and its compute. A module_error stops the frame.
    void run_frame(float frame_delta, frame_observer* observer = nullptr);

    // Draws a render-kind module: render_output with the current inputs.
    void render(instance_id id);

    // Releases every module not released yet, in the order added. Raises the
    // first module_error after all have been released.
    void release_all();

    module_instance& instance(instance_id id);
    size_t size() const { return instances_.size(); }
    const std::vector<connection>& connections() const { return connections_; }
    qel_engine_state& engine_state() { return engine_state_; }
    // Frames run so far.
    uint64_t frame_count() const { return frame_count_; }

private:
    qel_module_param_abs& input_of(instance_id consumer, std::string_view input);  // throws for none

    plugin_path plugins_;
    symbol_scope scope_;
    qel_engine_state engine_state_{0, 0.0f};
    std::map<std::string, std::shared_ptr<const plugin_library>, std::less<>> libraries_;
    std::vector<std::unique_ptr<module_instance>> instances_;
    std::vector<connection> connections_;
    std::vector<std::vector<size_t>> incoming_;  // per instance: indices into connections_
    uint64_t frame_count_ = 0;
};

}  // namespace qel_host
