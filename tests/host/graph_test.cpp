// The graph: modules run in order, connections copy values before each
// consumer computes, the frame delta reaches every module, and teardown
// releases everything before anything is destroyed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/graph.h"
#include "core/host_error.h"
#include "core/module_instance.h"
#include "core/parameter_values.h"
#include "fixtures/described_module.h"

namespace {

using namespace qel_host;

// Two small modules append a line to this shared vector when they compute and when they release
// their resources, and the tests drive a graph and compare the log with the lines they expect. The
// modules come from plain functions wrapped as a library, so these tests need no plug-in file; the
// last few load real ones by name. A test adds modules, connects outputs to inputs by instance id,
// runs frames and then reads the log. Since the vector outlives each graph, it has to be emptied
// before a new run is judged.
std::vector<std::string> events;  // what the test modules saw, in order

// Index 0: publishes 1, 2, 3, ... on "count"; while its input "mute" is
// non-zero it clears valid on "count" instead.
class counter_module : public described_module {
public:
    // The path in the first string is what error messages quote, as in the refusal table below.
    // The names and types in the other two match those created in declare_parameters.
    counter_module() : described_module({"test;graph;counter", "mute:float", "count:float,flag:float4"}) {}
    void declare_parameters(qel_param_list& in, qel_param_list& out) override {
        declared = true;
        mute_ = create_parameter_as<qel_param_float>(in, "mute");
        // Starting at zero makes the counter publish from the first frame unless a test sets
        // "mute".
        mute_->set(0.0f, 0);
        count_ = create_parameter_as<qel_param_float>(out, "count");
        // No pointer is kept because compute never writes it; the output is there as a float4 to
        // be refused by a float input.
        create_parameter_as<qel_param_float4>(out, "flag");
    }
    void compute() override {
        // Logged before the output is touched, so the line appears in muted frames too.
        events.push_back("counter sees delta " + std::to_string(engine_state->frame_delta));
        // Counts computes, not published values: it advances while muted, so a counter muted in
        // frame 2 publishes 3 in frame 3, not 2.
        ++n_;
        if (mute_->get(0) != 0.0f)
            count_->valid = false;
        else
            count_->set(float(n_), 0);
    }
    void release_resources() override { events.push_back("release counter"); }

private:
    qel_param_float* mute_ = nullptr;
    qel_param_float* count_ = nullptr;
    int n_ = 0;
};

// Index 1: records the value of its input "x" at every compute.
class echo_module : public described_module {
public:
    echo_module() : described_module({"test;graph;echo"}) {}
    void declare_parameters(qel_param_list& in, qel_param_list&) override {
        declared = true;
        x_ = create_parameter_as<qel_param_float>(in, "x");
    }
    void compute() override {
        // A null address means the input holds no valid value, and is logged as "echo none". The
        // cast to int keeps the expected lines short: 40.0f is logged as "echo 40".
        const float* v = x_->value_address();
        events.push_back(v ? "echo " + std::to_string(int(*v)) : "echo none");
    }
    void release_resources() override { events.push_back("release echo"); }

private:
    qel_param_float* x_ = nullptr;
};

int two_modules() { return 2; }
// Makes a new module at each call, so instances with the same index share no counters or
// parameters. Indices other than 0 and 1 give null, in agreement with the count from two_modules.
qel_module* make_test_module(int index) {
    if (index == 0) return new counter_module;
    if (index == 1) return new echo_module;
    return nullptr;
}

class Graph : public ::testing::Test {
protected:
    // A graph logs its release lines when it is destroyed at the end of a test body, after that
    // test's checks, so the next test has to start by dropping them.
    void SetUp() override { events.clear(); }
    // A member of the fixture, so it outlives the graphs that the test bodies create as locals.
    std::shared_ptr<const plugin_library> lib =
        plugin_library::from_functions("test_modules", two_modules, make_test_module);

    // Only the echo lines of the events.
    static std::vector<std::string> echoes() {
        std::vector<std::string> out;
        // Compares the first four characters only, so "release echo" and the counter's lines are
        // left out.
        for (const std::string& e : events)
            if (e.compare(0, 4, "echo") == 0) out.push_back(e);
        return out;
    }
};

// Modules run in the order they were added: a producer added before its
// consumer hands over this frame's value, one added after it the previous
// frame's.
TEST_F(Graph, ProducerHandsOverThisOrThePreviousFramesValueByTheOrderAdded) {
    const struct {
        const char* name;
        bool producer_first;
        std::vector<std::string> echoes;
    } cases[] = {
        {"producer added first", true, {"echo 1", "echo 2", "echo 3"}},
        {"producer added after its consumer", false, {"echo none", "echo 1", "echo 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, but the loop builds two graphs; without this the
        // second case would also see the first one's three echo lines.
        events.clear();
        graph g("unused");
        instance_id counter, echo;
        if (c.producer_first) {
            counter = g.add_module(lib, 0);
            echo = g.add_module(lib, 1);
        } else {
            echo = g.add_module(lib, 1);
            counter = g.add_module(lib, 0);
        }
        // The call is the same in both cases, so the order of adding is the only difference
        // between them.
        g.connect(counter, "count", echo, "x");
        for (int frame = 0; frame < 3; ++frame) g.run_frame(0.5f);
        EXPECT_EQ(echoes(), c.echoes);
        EXPECT_EQ(g.frame_count(), 3u);
    }
}

TEST_F(Graph, InvalidOutputMakesTheConnectedInputInvalidInTheSameFrame) {
    graph g("unused");
    const instance_id counter = g.add_module(lib, 0);
    const instance_id echo = g.add_module(lib, 1);
    g.connect(counter, "count", echo, "x");
    g.run_frame(0.1f);
    g.set_input(counter, "mute", {1.0f});
    g.run_frame(0.1f);
    g.set_input(counter, "mute", {0.0f});
    g.run_frame(0.1f);
    // In the muted frame the consumer must lose its value rather than keep the 1 from the frame
    // before. The third line is 3 because the counter went on counting while muted.
    EXPECT_EQ(echoes(), (std::vector<std::string>{"echo 1", "echo none", "echo 3"}));
}

TEST_F(Graph, FrameDeltaIsInTheEngineStateBeforeAnyModuleComputes) {
    graph g("unused");
    const instance_id counter = g.add_module(lib, 0);
    // The module holds the address of the graph's own state from the moment it is added, before
    // the first frame has run.
    EXPECT_EQ(g.instance(counter).module().engine_state, &g.engine_state());
    g.run_frame(0.25f);
    // A negative delta has to reach the modules unchanged, neither clamped nor refused.
    g.run_frame(-1.0f);
    // The whole log is compared: there is no echo module, and the graph is still alive, so no
    // release line has been added. Both deltas are exact in binary, so their texts do not depend
    // on rounding.
    EXPECT_EQ(events, (std::vector<std::string>{"counter sees delta " + std::to_string(0.25f),
                                                "counter sees delta " + std::to_string(-1.0f)}));
}

TEST_F(Graph, ConnectionCarriesTheProducersValueOverOneSetByHand) {
    graph g("unused");
    const instance_id counter = g.add_module(lib, 0);
    const instance_id echo = g.add_module(lib, 1);
    g.set_input(echo, "x", {40.0f});
    g.run_frame(0.1f);
    g.connect(counter, "count", echo, "x");
    g.run_frame(0.1f);
    // The counter already computed 1 in the first frame, unconnected, so the first value to cross
    // is 2. It replaces the 40, which would otherwise still be in the input.
    EXPECT_EQ(echoes(), (std::vector<std::string>{"echo 40", "echo 2"}));
}

// One refused connection. The message needs to be only a part of the error's text, and the name
// becomes part of the test's name, so it may hold only letters, digits and underscores.
struct bad_connection {
    const char* name;
    instance_id producer;
    const char* output;
    instance_id consumer;
    const char* input;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a parameter is printed as raw bytes.
void PrintTo(const bad_connection& c, std::ostream* os) { *os << c.name; }

class GraphConnections : public Graph, public ::testing::WithParamInterface<bad_connection> {};

// Instances: 0 counter, 1 echo, 2 echo already fed by counter's "count".
TEST_P(GraphConnections, AreRefusedWithAReason) {
    const bad_connection& c = GetParam();
    graph g("unused");
    g.add_module(lib, 0);
    g.add_module(lib, 1);
    g.add_module(lib, 1);
    // The one sound connection. It occupies the input that the "InputTaken" row asks for, and is
    // the single entry that must remain after the refusal.
    g.connect(0, "count", 2, "x");
    try {
        g.connect(c.producer, c.output, c.consumer, c.input);
        FAIL() << "connected";
    } catch (const host_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // A refused connection must leave the list as it was, whatever the reason for the refusal.
    EXPECT_EQ(g.connections().size(), 1u);
}

// The ids are those given by the order of adding in the test body, 0 to 2, so 7 names no instance.
// "InputTaken" repeats the existing connection exactly, which shows that a duplicate is refused
// and not ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, GraphConnections,
    ::testing::Values(
        bad_connection{"UnknownOutput", 0, "counts", 1, "x", "module 'test;graph;counter' has no output 'counts'"},
        bad_connection{"InputAsOutput", 0, "mute", 1, "x", "has no output 'mute'"},
        bad_connection{"UnknownInput", 0, "count", 1, "y", "module 'test;graph;echo' has no input 'y'"},
        bad_connection{"TypesDiffer", 0, "flag", 1, "x", "the types differ"},
        bad_connection{"InputTaken", 0, "count", 2, "x", "is connected already"},
        bad_connection{"NoSuchInstance", 7, "count", 1, "x", "there is no module instance 7"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Graph, TeardownReleasesEveryModuleInOrderBeforeDestroyingAny) {
    {
        // The inner scope destroys the graph before the log is compared. No frame is run, so the
        // release lines are the only ones.
        graph g("unused");
        g.add_module(lib, 0);
        g.add_module(lib, 1);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"release counter", "release echo"}));
}

TEST_F(Graph, ModuleIndexOutsideTheLibraryIsRefused) {
    graph g("unused");
    // The library has two modules, so 2 is the first index past the end. Neither refusal may leave
    // a half-added instance behind, hence the size of 0.
    EXPECT_THROW(g.add_module(lib, 2), host_error);
    EXPECT_THROW(g.add_module(lib, -1), host_error);
    EXPECT_EQ(g.size(), 0u);
}

TEST_F(Graph, LoadsLibrariesByNameOnceAndStopsTheFrameAtAModuleError) {
    graph g(HOST_FIXTURE_PLUGIN_DIR);
    const instance_id throwing = g.add_module("faulty_modules", 0);
    g.add_module(lib, 1);
    // Comparing addresses shows that asking by name gives the library object the instance already
    // uses, not a second one.
    EXPECT_EQ(g.library("faulty_modules").get(), &g.instance(throwing).library());
    try {
        g.run_frame(0.1f);
        FAIL();
    } catch (const module_error& e) {
        EXPECT_EQ(e.module_name(), "test;faults;compute_throws");
    }
    EXPECT_TRUE(echoes().empty());  // the module after it did not run
    // A library is asked for by its plain name; one that steps out of the folder is refused.
    EXPECT_THROW(g.add_module("../faulty_modules", 0), host_error);
}

// A texture made in one library (the fixture) crosses a connection into the
// sprite renderer of another, every field intact and the transform the very
// object the producer installed; a later frame's change arrives too.
TEST_F(Graph, TextureCrossesAConnectionIntoTheSpriteRendererIntact) {
    graph g(QEL_PLUGIN_DIR);
    // This library is opened from its own folder and handed over as an object, while the next one
    // is found by name in the graph's folder, so the connection spans two separately loaded
    // libraries.
    const instance_id source = g.add_module(plugin_library::open(TEXTURE_FIXTURE_PLUGIN_DIR, "texture_source"), 0);
    const instance_id sprites = g.add_module("renderers.particlesystems.sprites", 0);
    g.connect(source, "texture", sprites, "texture");
    g.run_frame(0.1f);

    auto* out = static_cast<qel_param_texture*>(g.instance(source).output("texture"));
    auto* in = static_cast<qel_param_texture*>(g.instance(sprites).input("texture"));
    // Fatal checks come before the pointers are followed, as a null address stands for no valid
    // value.
    ASSERT_NE(out->value_address(), nullptr);
    const qel_texture* arrived = in->value_address();
    ASSERT_NE(arrived, nullptr);
    EXPECT_TRUE(arrived->is_valid);
    EXPECT_EQ(arrived->gl_name, 77u);
    EXPECT_EQ(arrived->gl_target, 0x0DE1u);  // GL_TEXTURE_2D
    // Compares pointers, not contents: the connection copies the texture's fields, so both sides
    // refer to one transform object.
    EXPECT_EQ(arrived->transform, out->value[0].transform);
    EXPECT_NE(arrived->transform, nullptr);
    EXPECT_EQ(arrived->render_target, nullptr);

    g.set_input(source, "gl_name", {5.0f});
    g.run_frame(0.1f);
    // The address is asked for again after the frame instead of reusing the pointer from the first
    // one.
    EXPECT_EQ(in->value_address()->gl_name, 5u);
    EXPECT_EQ(to_string(summarize_value(*in)), "texture: GL name 5, GL_TEXTURE_2D");
}

TEST_F(Graph, TextureInputsTakeATextureByHandAndOnlyTextureInputsDo) {
    graph g(QEL_PLUGIN_DIR);
    const instance_id sprites = g.add_module("renderers.particlesystems.sprites", 0);
    const qel_texture given(9, 0x0DE1);
    g.set_input(sprites, "texture", given);
    // No frame is run in this test, so a texture set by hand must be readable from the input at
    // once.
    const qel_texture* in = static_cast<qel_param_texture*>(g.instance(sprites).input("texture"))->value_address();
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->gl_name, 9u);
    EXPECT_EQ(in->transform, given.transform);
    // The first refusal is for an input that does not take a texture, the second for a name the
    // module does not have.
    EXPECT_THROW(g.set_input(sprites, "size", given), host_error);
    EXPECT_THROW(g.set_input(sprites, "no_such_input", given), host_error);
}

}  // namespace
