// The built plug-ins as the module host sees them: loaded from their files
// through the host's loader, counted, created, described, declared, run and
// released. Only libraries this build makes are checked; the expectations of
// all four are in library_expectations.cpp. Nothing here depends on the
// platform: the Windows build runs this file against its DLLs
// (tests/windows); what only an ELF build can check is in
// abi_linux_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/declaration_check.h"
#include "core/graph.h"
#include "core/module_instance.h"
#include "core/parameter_values.h"
#include "core/plugin_library.h"
#include "library_expectations.h"

namespace {

using namespace qel_host;
using plugin_expectations::default_kind;
using plugin_expectations::expected_library;
using plugin_expectations::expected_module;
using plugin_expectations::expected_parameter;
using plugin_expectations::list_kind;

// The build defines this as the directory that the plug-in files are loaded from.
const std::string plugin_dir = QEL_PLUGIN_DIR;

// Searches the tables by exact name and returns nullptr for a name without a row. The pointer
// leads into the static table behind all_libraries(), so it stays good for the rest of the process
// and nobody has to free it.
const expected_library* expectations_of(const std::string& name) {
    for (const expected_library& lib : plugin_expectations::all_libraries())
        if (lib.name == name) return &lib;
    return nullptr;
}

// An ASSERT in here leaves this helper only. expect_declared then goes on with the next parameter,
// so one bad default does not hide the others.
void expect_default(qel_module_param_abs& p, const expected_parameter& e) {
    const value_summary v = summarize_value(p);
    // The summary is taken once, and each case reads just the fields its kind of default fills.
    // With none, nothing but the cleared valid flag is checked.
    switch (e.default_value) {
    case default_kind::none:
        EXPECT_FALSE(p.valid);
        break;
    case default_kind::numbers:
        ASSERT_TRUE(p.valid);
        EXPECT_TRUE(p.updated);
        // Comparing whole vectors also checks the length: a float3 default of 1, 1, 1 fails
        // against a single 1.
        EXPECT_EQ(v.numbers, e.numbers);  // exact: defaults are float literals
        break;
    case default_kind::render_zero:
        ASSERT_TRUE(p.valid);
        EXPECT_EQ(v.render_value, 0);
        break;
    case default_kind::own_mesh:
        ASSERT_TRUE(p.valid);
        // The counts describe the record, so they mean something only once a record is known to be
        // there.
        ASSERT_TRUE(v.has_record);
        EXPECT_EQ(v.vertex_count, 0u);
        EXPECT_EQ(v.face_count, 0u);
        break;
    case default_kind::own_particlesystem:
        ASSERT_TRUE(p.valid);
        ASSERT_TRUE(v.has_record);
        EXPECT_EQ(v.timestamp, 0);
        EXPECT_EQ(v.particle_count, 0u);
        break;
    }
}

// The declared lists of `m` against the expectation, parameter by parameter.
void expect_declared(const module_instance& m, const expected_module& e) {
    // The table keeps one sequence for both lists, while the module keeps two. Filtering by list
    // preserves the relative order, so the position in each list can be compared. The fountain
    // emitter's eleven rows, for example, split into ten inputs and one output.
    for (list_kind list : {list_kind::in, list_kind::out}) {
        const qel_param_list& declared = list == list_kind::in ? m.inputs() : m.outputs();
        std::vector<const expected_parameter*> wanted;
        for (const expected_parameter& p : e.parameters)
            if (p.list == list) wanted.push_back(&p);
        // This has to stop the function on a mismatch, because the loop below indexes the declared
        // array up to wanted.size().
        ASSERT_EQ(declared.parameters.count, wanted.size()) << (list == list_kind::in ? "inputs" : "outputs");
        for (size_t i = 0; i < wanted.size(); ++i) {
            qel_module_param_abs* p = declared.parameters.data[i];
            const expected_parameter& w = *wanted[i];
            SCOPED_TRACE(w.name);
            // Ends the whole comparison on a null entry, since the following checks dereference
            // it.
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(to_string(p->name), w.name);
            EXPECT_EQ(p->type_code, w.type_code);
            EXPECT_EQ(p->declare_flag_a, w.declare_flag_a);
            EXPECT_EQ(p->declare_flag_b, w.declare_flag_b);
            EXPECT_EQ(p->host_tag, 0);
            expect_default(*p, w);
        }
    }
}

class BuiltLibrary : public ::testing::TestWithParam<std::string> {
protected:
    // Throws instead of returning null, so the tests can use the result directly. googletest
    // reports the exception as a failure of the running test. The reference points into the static
    // tables.
    const expected_library& expected() const {
        const expected_library* e = expectations_of(GetParam());
        if (!e) throw std::runtime_error("no expectations for plug-in " + GetParam());
        return *e;
    }
    std::shared_ptr<const plugin_library> open() const { return plugin_library::open(plugin_dir, GetParam()); }
    // Modules are created with a pointer to this state. As a fixture member it outlives the module
    // instances, which are locals of the test bodies.
    qel_engine_state state{0, 1.0f / 60.0f};
};

// Gives a missing table row its own plain failure; the tests that call expected() would show it as
// an exception.
TEST_P(BuiltLibrary, IsOneOfTheFourLibraries) { EXPECT_NE(expectations_of(GetParam()), nullptr) << GetParam(); }

TEST_P(BuiltLibrary, CountsItsModules) { EXPECT_EQ(open()->module_count(), expected().module_count); }

TEST_P(BuiltLibrary, DescribesEachModuleWithItsExactTexts) {
    auto lib = open();
    for (const expected_module& e : expected().modules) {
        SCOPED_TRACE(e.module_path);
        // Uses the raw module instead of a module_instance, so that describe can be handed a
        // description prepared here. The test therefore has to release and destroy the module
        // itself at the end of the pass.
        qel_module* m = lib->create_module(e.index);
        ASSERT_NE(m, nullptr);
        // Texts the host wrote before: describe must replace each text it
        // assigns, and leave the one it does not assign alone.
        qel_module_description d;
        for (dyn_string* text : {&d.module_path, &d.description_text, &d.input_spec, &d.output_spec,
                                 &d.component_kind})
            *text = "host's text";
        // Arbitrary non-zero marks. Both must still be there after describe, which shows that it
        // writes nothing but texts.
        d.host_field = 17;
        d.host_word = 23;
        m->describe(d);
        EXPECT_EQ(to_string(d.module_path), e.module_path);
        // An empty expected text and nullopt differ here. With "" the module must have cleared the
        // host's text; with nullopt, as for the sprites, "host's text" must still be in place.
        EXPECT_EQ(to_string(d.description_text), e.description_text.value_or("host's text"));
        EXPECT_EQ(to_string(d.input_spec), e.input_spec);
        EXPECT_EQ(to_string(d.output_spec), e.output_spec);
        EXPECT_EQ(to_string(d.component_kind), e.component_kind);
        EXPECT_EQ(d.host_field, 17);
        EXPECT_EQ(d.host_word, 23);
        // A text assigned from "" is empty and holds no storage.
        for (const dyn_string* text : {&d.module_path, &d.description_text, &d.input_spec, &d.output_spec,
                                       &d.component_kind})
            if (text->count == 0) {
                // The field held "host's text" before the call, so a null pointer shows that the
                // old storage was given up and not just the count set to 0. The metaballs module's
                // input spec is such a case.
                EXPECT_EQ(text->data, nullptr);
            }
        // Resources go first, while the module still exists; destroy_module ends its life.
        m->release_resources();
        destroy_module(m);
    }
}

TEST_P(BuiltLibrary, DeclaresEveryParameterWithItsListTypeFlagsAndDefault) {
    auto lib = open();
    for (const expected_module& e : expected().modules) {
        SCOPED_TRACE(e.module_path);
        auto m = module_instance::create(lib, e.index, &state);
        m->declare();
        EXPECT_TRUE(m->module().declared);
        expect_declared(*m, e);

        // The host's own check agrees: everything listed is declared, and
        // only the expected parameters are unlisted.
        const interface_check check = check_module_interface(*m);
        // The streamed message is evaluated only when the check fails, so a passing report never
        // calls front() on its list of problems.
        EXPECT_TRUE(check.report.ok()) << check.report.problems.front();
        std::vector<std::string> unlisted;
        for (const unlisted_parameter& u : check.report.unlisted) unlisted.push_back(u.name);
        // Order counts as well: for the sprites the names must come as alpha, size, angle.
        EXPECT_EQ(unlisted, e.unlisted_inputs);
    }
}

TEST_P(BuiltLibrary, KeepsTheDefaultsOfTheOperationsNoModuleOverrides) {
    auto lib = open();
    for (const expected_module& e : expected().modules) {
        SCOPED_TRACE(e.module_path);
        // declare is left out on purpose of the check below that declared is still false on a
        // fresh module.
        auto m = module_instance::create(lib, e.index, &state);
        qel_module& base = m->module();
        EXPECT_EQ(base.host_check_a(), 1);
        EXPECT_EQ(base.host_check_b(), 0);
        EXPECT_EQ(base.host_check_c(), 1);
        const dyn_string message = base.host_message();
        // An empty message must still carry its growth step of 100.
        EXPECT_EQ(message.count, 0u);
        EXPECT_EQ(message.increment, 100u);
        base.set_host_value(42);
        EXPECT_EQ(base.host_value, 42);
        EXPECT_EQ(base.host_number, 1);
        EXPECT_FALSE(base.declared);
        EXPECT_FALSE(base.host_flag);
    }
}

TEST_P(BuiltLibrary, IndexPastTheCountGivesNoModuleUnlessTheLibraryIgnoresTheIndex) {
    auto lib = open();
    const expected_library& e = expected();
    // Tries the first index past the end, one further out and a negative one. For the shapes
    // library with its 4 modules these are 4, 11 and -1.
    for (int index : {e.module_count, e.module_count + 7, -1}) {
        SCOPED_TRACE(index);
        if (e.any_index_gives_its_module) {
            auto m = module_instance::create(lib, index, &state);
            EXPECT_EQ(m->name(), e.modules[0].module_path);
        } else {
            // Asks the library directly, so the null result itself can be compared.
            EXPECT_EQ(lib->create_module(index), nullptr);
        }
    }
}

TEST_P(BuiltLibrary, SameIndexTwiceGivesIndependentModulesAndMeshRecords) {
    auto lib = open();
    for (const expected_module& e : expected().modules) {
        SCOPED_TRACE(e.module_path);
        // Both instances live until the end of the pass. Their addresses therefore cannot match
        // just because freed memory was used again.
        auto a = module_instance::create(lib, e.index, &state);
        auto b = module_instance::create(lib, e.index, &state);
        EXPECT_NE(&a->module(), &b->module());
        a->declare();
        b->declare();
        qel_module_param_abs* mesh_a = a->output("mesh");
        // Modules without an output called mesh, such as the sprites and the fountain modules, end
        // here after the address check.
        if (!mesh_a) continue;
        // The record is already there after declare, so no compute is needed. The cast relies on
        // an output named mesh being a qel_param_mesh, which the tables record as type code 9.
        const qel_mesh_content* content_a = static_cast<qel_param_mesh*>(mesh_a)->value[0].content;
        const qel_mesh_content* content_b = static_cast<qel_param_mesh*>(b->output("mesh"))->value[0].content;
        EXPECT_NE(content_a, content_b);
    }
}

// A build that makes no plug-ins gives an empty parameter list, which googletest would otherwise
// report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BuiltLibrary);
INSTANTIATE_TEST_SUITE_P(ThisBuild, BuiltLibrary, ::testing::ValuesIn(built_plugins()),
                         [](const auto& info) { return plugin_expectations::test_name_of(info.param); });

// Every built library in one process, loaded with RTLD_GLOBAL (each library's
// symbols offered to all loaded after it), in the given order. Each module
// must still be its own library's class: it describes, declares, computes
// and releases as its table says.
void run_all_libraries_globally(std::vector<std::string> order) {
    // The scope is set for the whole graph, so each library that add_module brings in is loaded
    // globally, in the order of the calls below.
    graph g(plugin_dir, symbol_scope::global);
    // Ties a graph instance to its table row; the row belongs to the static tables.
    struct placed {
        instance_id id;
        const expected_module* expected;
    };
    std::vector<placed> modules;
    for (const std::string& name : order) {
        const expected_library* lib = expectations_of(name);
        ASSERT_NE(lib, nullptr) << name;
        for (const expected_module& e : lib->modules) modules.push_back({g.add_module(name, e.index), &e});
    }
    // Checked before the first frame, because defaults such as an empty mesh or timestamp 0
    // describe the state before any compute. No declare is called here, so add_module must have
    // done it already.
    for (const placed& p : modules) {
        SCOPED_TRACE(p.expected->module_path);
        EXPECT_EQ(g.instance(p.id).name(), p.expected->module_path);
        expect_declared(g.instance(p.id), *p.expected);
    }

    // Gives nullopt when the module's library is not part of this build, so the checks below can
    // be skipped instead of failing.
    const auto id_of = [&](const std::string& path) -> std::optional<instance_id> {
        for (const placed& p : modules)
            if (p.expected->module_path == path) return p.id;
        return std::nullopt;
    };
    const auto find = [&](const std::string& path) -> module_instance* {
        const std::optional<instance_id> id = id_of(path);
        return id ? &g.instance(*id) : nullptr;
    };

    // The fountain as a chain, drawn by the sprite renderer when it is built.
    module_instance* emitter = find("particlesystems;generators;fountain_emitter");
    // The three fountain modules come from one library, so finding the emitter means the two
    // modifiers are present too and their ids can be dereferenced. The sprites come from another
    // library and need their own test.
    if (emitter) {
        const instance_id e = *id_of("particlesystems;generators;fountain_emitter");
        const instance_id wind = *id_of("particlesystems;modifiers;basic_wind_deformer");
        const instance_id noise = *id_of("particlesystems;modifiers;size_noise");
        g.connect(e, "particlesystem", wind, "in_particlesystem");
        g.connect(wind, "particlesystem", noise, "in_particlesystem");
        if (const std::optional<instance_id> sprites = id_of("renderers;particlesystems;sprites"))
            g.connect(noise, "particlesystem", *sprites, "particlesystem");
    }
    // The connections must be in place before this point, or the modifiers would see no input.
    for (int frame = 0; frame < 3; ++frame) g.run_frame(1.0f / 60.0f);

    // Mesh modules publish their own, distinct records.
    std::set<const qel_mesh_content*> contents;
    for (const placed& p : modules) {
        qel_module_param_abs* out = g.instance(p.id).output("mesh");
        if (!out) continue;
        ASSERT_TRUE(out->valid) << p.expected->module_path;
        // The set folds equal pointers together, so two modules sharing a record would make it
        // smaller than the count below.
        contents.insert(static_cast<qel_param_mesh*>(out)->value[0].content);
    }
    size_t mesh_modules = 0;
    // Each comparison adds 0 or 1. With all libraries built the sum is 5: four shapes and the
    // metaballs.
    for (const placed& p : modules) mesh_modules += p.expected->output_spec == "mesh:mesh";
    EXPECT_EQ(contents.size(), mesh_modules);

    // The needle's num_points default is 5, hence 5 vertices.
    if (module_instance* needle = find("mesh;vertices;needle")) {
        EXPECT_EQ(summarize_value(*needle->output("mesh")).vertex_count, 5u);
    }
    if (module_instance* disc = find("mesh;particles;mesh_disc")) {
        // The default of 20 segments gives 40 faces, two per segment.
        EXPECT_EQ(summarize_value(*disc->output("mesh")).face_count, 40u);
    }
    if (emitter) {
        const value_summary emitted = summarize_value(*emitter->output("particlesystem"));
        // Matches the emitter's num_particles default of 100.
        EXPECT_EQ(emitted.particle_count, 100u);
        // The modifiers pass the emitter's own array on.
        const auto array_of = [](module_instance* m) {
            return static_cast<qel_param_particlesystem*>(m->output("particlesystem"))->value[0].particles;
        };
        // Compares addresses, not contents: a modifier that copied the particles would fail even
        // with equal values.
        EXPECT_EQ(array_of(find("particlesystems;modifiers;size_noise")), array_of(emitter));
    }
    // Releases the modules while the graph and its libraries still exist.
    g.release_all();
}

TEST(AllLibrariesInOneProcess, LoadedGloballyInBuildOrderEachRunsItsOwnModules) {
    run_all_libraries_globally(built_plugins());
}

// Global lookup prefers the library loaded first. Reversing the order changes which one that is,
// so a name clash that stays hidden in one order can show in the other.
TEST(AllLibrariesInOneProcess, LoadedGloballyInReverseOrderEachRunsItsOwnModules) {
    std::vector<std::string> order = built_plugins();
    std::reverse(order.begin(), order.end());
    run_all_libraries_globally(order);
}

}  // namespace
