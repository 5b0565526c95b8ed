// Every way a graph file (or a run option) can be wrong is reported as one
// line naming where the problem is, the status is 2, and nothing is written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "render/gl_context.h"
#include "render/virtual_display.h"
#include "run/graph_command.h"
#include "run/graph_plan.h"
#include "run/graph_runner.h"

// Held at namespace scope with external linkage, so that the pointer stays
// in memory (and what it points to stays reachable) until the process ends.
std::optional<qel_host::virtual_display> validation_kept_display;  // stopped when the process ends
// A raw pointer has no destructor to run at exit, unlike the optional above, so nothing in the
// static teardown takes the context away.
qel_host::offscreen_gl_context* validation_kept_context = nullptr;  // never destroyed

namespace {

// A check that reaches the libraries makes a GL context first. This suite
// keeps one display and context of its own for the whole process, never
// destroyed, so that the GL driver stays loaded until the process ends:
// otherwise the sanitizer build, which runs these tests, would count what the
// driver leaves allocated when it is unloaded as a leak of ours.
class gl_driver_kept_loaded : public ::testing::Environment {
public:
    // GoogleTest calls this once, before the first test of the program. The order of the two steps
    // matters: a display is started first, and only when has_display() finds none, and the context
    // is made on whatever display is then there. One pixel by one is enough, because the context
    // is there to keep the driver loaded, not to be drawn into.
    void SetUp() override {
        if (!qel_host::has_display()) validation_kept_display.emplace();
        validation_kept_context = new qel_host::offscreen_gl_context(1, 1);
    }
};
// The initializer runs during static initialization, before the tests start, which is when an
// environment has to be registered. GoogleTest takes ownership of the object and deletes it at the
// end, so it must not be deleted here. The display and the context are not its members, so that
// deletion leaves them alone. The variable exists so that the call has somewhere to stand at
// namespace scope.
const auto* const gl_environment = ::testing::AddGlobalTestEnvironment(new gl_driver_kept_loaded);

// A small graph that is right; each case below spoils one thing in it.
constexpr const char* good_modules = R"(
    {"name": "disc", "library": "mesh.generators.shapes", "module": "mesh;particles;mesh_disc"},
    {"name": "emitter", "library": "particlesystems.generators.fountain", "module": 0},
    {"name": "wind", "library": "particlesystems.generators.fountain",
     "module": "particlesystems;modifiers;basic_wind_deformer", "inputs": {"wind": [0.1, 0, 0]}},
    {"name": "noise", "library": "particlesystems.generators.fountain", "module": 2})";
// A chain from emitter through wind to noise. The two entries are connections[0] and
// connections[1], so a case that appends one more must expect it to be reported as connections[2].
// Like good_modules, the text has no brackets around it, because graph_with() adds them.
constexpr const char* good_connections = R"(
    {"from": "emitter.particlesystem", "to": "wind.in_particlesystem"},
    {"from": "wind.particlesystem", "to": "noise.in_particlesystem"})";

// Pastes the parts together without parsing or escaping them, so a spoiled part reaches the parser
// just as the case wrote it. `modules` and `connections` are the insides of arrays, with their own
// commas between entries, while `run` is a whole object with its braces. An empty `connections`
// gives "connections": [], which is valid.
std::string graph_with(const std::string& modules, const std::string& connections, const std::string& run = "{}") {
    return "{\"modules\": [" + modules + "], \"connections\": [" + connections + "], \"run\": " + run + "}";
}

// One spoiled input and the message it must give. The cases fill it by position, so the order of
// the fields is part of how the table below is written: a case that needs export_mesh but no
// settings passes {} for the settings first. Fields left out at the end keep their defaults, which
// means no option is given.
struct validation_case {
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    std::string text;
    std::string message;  // a part of the one line expected
    // Pairs of an option and its value, such as "--size" and "0x5", handed on in this order.
    std::vector<std::pair<std::string, std::string>> settings = {};
    std::optional<std::string> export_mesh = {};
    std::optional<std::string> format = {};
    std::optional<std::string> export_dir = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// validation_case. Without it a failing case would be shown as a dump of the object's bytes
// instead of its name.
void PrintTo(const validation_case& c, std::ostream* os) { *os << c.name; }

// The cleaning, the runs and the check afterwards all take the path from here, so they cannot
// drift apart and look at different folders. It lies in the build tree, not in the source tree.
std::string output_dir() { return std::string(QEL_BINARY_DIR) + "/tests/run/validation_out"; }

// True for a file as well as a folder, so a run that left either one at the path is noticed. Any
// failure of stat counts as absent, not just a missing path.
bool exists(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

// The folder a refused run must not make. Each test starts without it and
// leaves none behind, so one interrupted run does not fail the next ones.
class without_output_dir {
public:
    // remove_all does nothing and reports no error when the path is missing, which is the usual
    // state here, and it takes a folder with all it holds.
    without_output_dir() { std::filesystem::remove_all(output_dir()); }
    ~without_output_dir() { std::filesystem::remove_all(output_dir()); }
};

// GoogleTest makes a new fixture object for each case, so the member's constructor clears the
// folder before the test body and its destructor clears it again after the last check, also when
// an expectation fails.
class GraphValidation : public ::testing::TestWithParam<validation_case> {
    without_output_dir clean_;
};

// Runs the whole command on the case's text in memory, then checks both output streams, the status
// and the disk. Each case must produce exactly one problem, so a new case has to spoil one thing
// only and leave the rest of its graph valid.
TEST_P(GraphValidation, OneLineNamesTheProblemAndNothingIsWritten) {
    const validation_case& c = GetParam();
    qel_host::graph_options options;
    options.plugin_directory = QEL_PLUGIN_DIR;
    options.settings = c.settings;
    // A case about the output folder brings its own --out, for example /dev/null/frames. The
    // default is then left out, so that the case's path is the only one given.
    const bool own_output = std::any_of(c.settings.begin(), c.settings.end(),
                                        [](const auto& s) { return s.first == "--out"; });
    if (!own_output) options.settings.emplace_back("--out", output_dir());
    options.export_mesh = c.export_mesh;
    options.format = c.format;
    options.export_dir = c.export_dir;
    std::ostringstream out, err;
    // The text is passed directly and "g.json" is just the name to use for it in messages; no such
    // file is opened by the test. The folder to watch is given through --out in the settings,
    // while EveryProblemIsListedNotJustTheFirst gives it as the fourth argument's neighbour before
    // the options instead.
    const int status = qel_host::run_graph_text(c.text, "g.json", "unused", options, out, err);
    EXPECT_EQ(status, qel_host::run_invalid);
    const std::string text = err.str();
    EXPECT_NE(text.find("qel-host: g.json: "), std::string::npos) << text;
    // A search for a part, not a comparison of the whole, so a case may state just the telling
    // piece of a message. The full text is printed on failure, which makes it easy to see what
    // changed.
    EXPECT_NE(text.find(c.message), std::string::npos) << "expected: " << c.message << "\ngot:\n" << text;
    // The singular and the semicolon pin the count to one: "2 problems;" or "11 problems;" would
    // not match. This catches a check that reports follow-up problems caused by the first one.
    EXPECT_NE(text.find("1 problem; nothing was run or written"), std::string::npos) << text;
    // Problems belong on the error stream alone, so output piped to another program stays empty
    // when a run is refused.
    EXPECT_EQ(out.str(), "");
    // Looks for the folder itself, not for files in it, so even creating an empty folder before
    // the checks are finished would fail the test.
    EXPECT_FALSE(exists(output_dir()));
}

// The smallest graph that is right, for cases where the fault lies in the run settings or in an
// option. Index 3 is 'mesh;particles;mesh_disc', which has the output disc.mesh that the export
// cases name. Joined with itself by a comma it gives the duplicate name case.
const std::string disc_only = R"({"name": "disc", "library": "mesh.generators.shapes", "module": 3})";

// Some expected texts hold derived numbers. The text {"modules": [ has 13 characters, so the
// parser fails at column 14, just past the end. 1e400 is beyond a double (about 1.8e308) and fails
// while the JSON is read, whereas 1e39 fits a double and is refused only later, as too large for a
// float. Messages that list a library's modules or inputs depend on the plug-ins as built, so a
// module added to mesh.generators.shapes changes unknown_module_identifier. The function at the
// end turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Problems, GraphValidation,
    ::testing::Values(
        validation_case{"not_json", "{\"modules\": [", "not valid JSON: parse error at line 1, column 14"},
        validation_case{"not_an_object", "[1, 2]", "a graph file is a JSON object, got an array"},
        validation_case{"number_beyond_double", graph_with(disc_only, "", R"({"frame_delta": 1e400})"),
                        "not valid JSON: number overflow parsing '1e400'"},
        validation_case{"output_inside_a_file", graph_with(disc_only, ""),
                        "run.output: '/dev/null/frames' cannot be a folder: /dev/null is a file",
                        {{"--out", "/dev/null/frames"}}},
        validation_case{"no_modules", "{\"modules\": []}", "\"modules\" must be a non-empty array"},
        validation_case{"unknown_library",
                        graph_with(R"({"name": "x", "library": "no.such.library", "module": 0})", ""),
                        "modules[0] \"x\": unknown library 'no.such.library': "},
        validation_case{"library_path", graph_with(R"({"name": "x", "library": "../plugins/x", "module": 0})", ""),
                        "modules[0] \"x\": library name '../plugins/x' is not a plain name"},
        validation_case{"unknown_module_identifier",
                        graph_with(R"({"name": "x", "library": "mesh.generators.shapes", "module": "mesh;nope;x"})", ""),
                        "modules[0] \"x\": unknown module 'mesh;nope;x' in library 'mesh.generators.shapes' (it holds 0 "
                        "'mesh;vertices;needle', 1 'mesh;vertices;random_vertices', 2 'mesh;particles;mesh_rays', 3 "
                        "'mesh;particles;mesh_disc')"},
        validation_case{"unknown_module_index",
                        graph_with(R"({"name": "x", "library": "mesh.generators.blobs", "module": 1})", ""),
                        "unknown module index 1 in library 'mesh.generators.blobs'"},
        validation_case{"missing_module", graph_with(R"({"name": "x", "library": "mesh.generators.blobs"})", ""),
                        "modules[0] \"x\": missing \"module\""},
        validation_case{"duplicate_name", graph_with(disc_only + "," + disc_only, ""),
                        "modules[1] \"disc\": the name \"disc\" is used by an earlier module"},
        validation_case{"unknown_parameter",
                        graph_with(R"({"name": "d", "library": "mesh.generators.shapes", "module": 3,
                                       "inputs": {"num_segmnts": 3}})", ""),
                        "modules[0] \"d\": inputs.num_segmnts: 'mesh;particles;mesh_disc' has no input named "
                        "'num_segmnts' (its inputs: num_segments)"},
        validation_case{"value_for_an_output",
                        graph_with(R"({"name": "d", "library": "mesh.generators.shapes", "module": 3,
                                       "inputs": {"mesh": 3}})", ""),
                        "inputs.mesh: 'mesh' is an output of 'mesh;particles;mesh_disc'; only inputs take values"},
        validation_case{"wrong_value_type",
                        graph_with(R"({"name": "d", "library": "mesh.generators.shapes", "module": 3,
                                       "inputs": {"num_segments": "ten"}})", ""),
                        "inputs.num_segments: expected a number or an array of numbers, got a string"},
        validation_case{"value_beyond_float",
                        graph_with(R"({"name": "d", "library": "mesh.generators.shapes", "module": 3,
                                       "inputs": {"num_segments": 1e39}})", ""),
                        "inputs.num_segments: a value beyond the range of a float (about 3.4e38)"},
        validation_case{"wrong_arity",
                        graph_with(R"({"name": "w", "library": "particlesystems.generators.fountain", "module": 1,
                                       "inputs": {"wind": [1, 2]}})", ""),
                        "modules[0] \"w\": inputs.wind: a float3 input takes 3 numbers, got 2"},
        validation_case{"numbers_for_a_record_input",
                        graph_with(R"({"name": "w", "library": "particlesystems.generators.fountain", "module": 1,
                                       "inputs": {"in_particlesystem": 1}})", ""),
                        "inputs.in_particlesystem: a particlesystem input takes its value from a connection"},
        validation_case{"unknown_sprite",
                        graph_with(R"({"name": "s", "library": "renderers.particlesystems.sprites", "module": 0,
                                       "inputs": {"texture": {"sprite": "glow"}}})", ""),
                        "modules[0] \"s\": inputs.texture: unknown sprite \"glow\" (built in: \"soft_dot\")"},
        validation_case{"image_not_a_path",
                        graph_with(R"({"name": "s", "library": "renderers.particlesystems.sprites", "module": 0,
                                       "inputs": {"texture": {"image": 3}}})", ""),
                        "inputs.texture: \"image\" must be the path of a PNG file"},
        validation_case{"sprite_and_image",
                        graph_with(R"({"name": "s", "library": "renderers.particlesystems.sprites", "module": 0,
                                       "inputs": {"texture": {"sprite": "soft_dot", "image": "a.png"}}})", ""),
                        "inputs.texture: a texture is {\"sprite\": \"soft_dot\"}, {\"image\": \"file.png\"} or "
                        "{\"render\": {...}}, one of them"},
        validation_case{"texture_key_misspelt",
                        graph_with(R"({"name": "s", "library": "renderers.particlesystems.sprites", "module": 0,
                                       "inputs": {"texture": {"imgae": "a.png"}}})", ""),
                        "inputs.texture: unknown key \"imgae\" (known: sprite, image, render)"},
        validation_case{"texture_for_a_number_input",
                        graph_with(R"({"name": "s", "library": "renderers.particlesystems.sprites", "module": 0,
                                       "inputs": {"size": {"sprite": "soft_dot"}}})", ""),
                        "modules[0] \"s\": inputs.size: a float input takes numbers or a connection, not a texture"},
        validation_case{"numbers_for_a_texture_input",
                        graph_with(R"({"name": "s", "library": "renderers.particlesystems.sprites", "module": 0,
                                       "inputs": {"texture": [1, 1, 1]}})", ""),
                        "inputs.texture: a texture input takes {\"sprite\": \"soft_dot\"}, {\"image\": \"file.png\"} "
                        "or a connection, not numbers"},
        validation_case{"pre_roll_negative", graph_with(disc_only, "", R"({"pre_roll": -1})"),
                        "run: \"pre_roll\" must be a whole number of frames from 0 to 1000000"},
        validation_case{"connection_between_types", graph_with(good_modules, R"({"from": "disc.mesh", "to": "wind.in_particlesystem"})"),
                        "connections[0]: connects a mesh output (disc.mesh) to a particlesystem input "
                        "(wind.in_particlesystem); both ends must have one type"},
        validation_case{"connection_from_an_input", graph_with(good_modules, R"({"from": "wind.wind", "to": "noise.in_particlesystem"})"),
                        "connections[0].from: 'wind.wind' is an input; a connection runs from an output to an input"},
        validation_case{"connection_to_an_output",
                        graph_with(good_modules, R"({"from": "emitter.particlesystem", "to": "wind.particlesystem"})"),
                        "connections[0].to: 'wind.particlesystem' is an output; a connection runs from an output to an input"},
        validation_case{"connection_to_nobody", graph_with(good_modules, R"({"from": "ghost.mesh", "to": "wind.in_particlesystem"})"),
                        "connections[0].from: no module named 'ghost'"},
        validation_case{"connection_text", graph_with(good_modules, R"({"from": "emitter", "to": "wind.in_particlesystem"})"),
                        "connections[0]: \"from\" must be a string \"instance.parameter\""},
        validation_case{"input_fed_twice",
                        graph_with(good_modules, std::string(good_connections) +
                                                     R"(, {"from": "emitter.particlesystem", "to": "noise.in_particlesystem"})"),
                        "connections[2].to: 'noise.in_particlesystem' already takes its value from connections[1]"},
        validation_case{"cycle",
                        graph_with(good_modules, R"({"from": "wind.particlesystem", "to": "noise.in_particlesystem"},
                                                    {"from": "noise.particlesystem", "to": "wind.in_particlesystem"})"),
                        "connections: they form a cycle, wind -> noise -> wind"},
        validation_case{"unknown_run_key", graph_with(disc_only, "", R"({"frmaes": 3})"), "run: unknown key \"frmaes\""},
        validation_case{"frames_out_of_range", graph_with(disc_only, "", R"({"frames": 0})"),
                        "run: \"frames\" must be a whole number from 1 to 1000000"},
        validation_case{"rate_and_frame_delta", graph_with(disc_only, "", R"({"rate": 30, "frame_delta": 0.1})"),
                        "run: give \"rate\" or \"frame_delta\", not both"},
        validation_case{"camera_distance", graph_with(disc_only, "", R"({"camera": {"distance": -1}})"),
                        "run.camera: distance must be a finite number greater than 0 (got -1)"},
        validation_case{"option_size", graph_with(disc_only, ""), "--size needs WIDTHxHEIGHT", {{"--size", "0x5"}}},
        validation_case{"option_rate_and_frame_delta", graph_with(disc_only, ""),
                        "--rate and --frame-delta set the same thing (seconds per frame = 1 / rate); give one",
                        {{"--rate", "30"}, {"--frame-delta", "0.1"}}},
        validation_case{"export_dir_is_a_file", graph_with(disc_only, ""),
                        "--export-dir: '/dev/null/x' cannot be a folder: /dev/null is a file", {}, "disc.mesh", {},
                        "/dev/null/x"},
        validation_case{"export_unknown_output", graph_with(disc_only, ""),
                        "--export-mesh disc.shape: 'disc' has no output named 'shape'", {}, "disc.shape"},
        validation_case{"export_wrong_type", graph_with(good_modules, good_connections),
                        "--export-mesh noise.particlesystem: 'noise.particlesystem' is a particlesystem output, not a mesh",
                        {}, "noise.particlesystem"},
        validation_case{"export_format", graph_with(disc_only, ""),
                        "--export-mesh disc.mesh: format 'csv' does not fit; use obj or ply", {}, "disc.mesh", "csv"}),
    [](const auto& info) { return std::string(info.param.name); });

// The cases above each hold one problem, so they could not tell whether checking stops at the
// first. Here two modules are wrong in different ways, a misspelt input and a wrong number of
// values, and both must be in the report along with the count of 2.
TEST(GraphValidationAll, EveryProblemIsListedNotJustTheFirst) {
    // Declared first so that the folder is cleared before the run, and destroyed last, after the
    // check that it does not exist. It needs a name: an unnamed temporary would do both at once,
    // on this line.
    const without_output_dir clean;
    const std::string text = graph_with(
        R"({"name": "d", "library": "mesh.generators.shapes", "module": 3, "inputs": {"num_segmnts": 3}},
           {"name": "w", "library": "particlesystems.generators.fountain", "module": 1, "inputs": {"wind": 1}})",
        "");
    qel_host::graph_options options;
    options.plugin_directory = QEL_PLUGIN_DIR;
    std::ostringstream out, err;
    // No --out is set in the options here, so the folder comes in as an argument, and the test
    // covers that way of naming it too.
    EXPECT_EQ(qel_host::run_graph_text(text, "g.json", output_dir(), options, out, err), qel_host::run_invalid);
    EXPECT_NE(err.str().find("inputs.num_segmnts"), std::string::npos) << err.str();
    // A bare number counts as a list of one, so "wind": 1 is reported as 1 number where 3 are
    // needed, not as a wrong type.
    EXPECT_NE(err.str().find("inputs.wind: a float3 input takes 3 numbers, got 1"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("2 problems; nothing was run or written"), std::string::npos) << err.str();
    EXPECT_FALSE(exists(output_dir()));
}

}  // namespace

namespace {

// Runs the checks of `qel-host run` on `text`; the status and what went to standard error.
std::pair<int, std::string> checked(const std::string& text, std::optional<std::string> max_count = {}) {
    // Repeats the set-up of the parameterized test for graphs that need checks of their own. It
    // does not clear the output folder or look for it, so the tests that call it judge by the
    // status and the text alone.
    qel_host::graph_options options;
    options.plugin_directory = QEL_PLUGIN_DIR;
    options.settings.emplace_back("--out", output_dir());
    // Left empty, no limit is passed on and the command's own default holds, which
    // ACountAboveTheLimitIsRefusedBeforeTheRun expects to be 20000.
    options.max_count = std::move(max_count);
    std::ostringstream out, err;
    const int status = qel_host::run_graph_text(text, "g.json", "unused", options, out, err);
    return {status, err.str()};
}

// The prefix check is what finds a raw line break in a name: it would split the message, and the
// second half would not start with "qel-host: ". Empty text passes, so a caller must also check
// that the expected messages are there.
bool one_printable_line_each(const std::string& err) {
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("qel-host: ", 0) != 0) return false;
        // Only 0x20 to 0x7e pass, which shuts out escape, tab and delete. Bytes from 0x80 up fail
        // whichever way char is signed: as negative numbers they are below 0x20, as positive ones
        // they are at least 0x7f.
        for (char c : line)
            if (c < 0x20 || c >= 0x7f) return false;
    }
    return true;
}

TEST(GraphValidationText, NamesFromTheFileAreEscapedInWhatTheLibrariesRefuse) {
    const auto [status, err] = checked(graph_with(
        R"({"name": "x", "library": "no.such\n\u001b[2J", "module": 0},
           {"name": "d", "library": "mesh.generators.shapes", "module": "mesh;\u001b]0;title\u0007", "inputs": {}},
           {"name": "e", "library": "mesh.generators.shapes", "module": 3, "inputs": {"num\nsegments": 3}})",
        ""));
    EXPECT_EQ(status, qel_host::run_invalid);
    EXPECT_TRUE(one_printable_line_each(err)) << err;
    // The doubled backslashes stand for single ones, so the report must hold the four characters
    // \x1b and not the byte 0x1b.
    EXPECT_NE(err.find("unknown library 'no.such\\n\\x1b[2J'"), std::string::npos) << err;
    EXPECT_NE(err.find("unknown module 'mesh;\\x1b]0;title\\x07'"), std::string::npos) << err;
    // The input's name is put in quotes in the path here, while a plain name such as
    // inputs.num_segmnts appears without them.
    EXPECT_NE(err.find("inputs.'num\\nsegments': 'mesh;particles;mesh_disc' has no input named 'num\\nsegments'"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("3 problems; nothing was run or written"), std::string::npos) << err;
}

// The three modules ask for index 0, index 1 and an identifier, so neither the number nor the kind
// of "module" value may bring the missing library up again. The problem is reported at the first
// module that names it.
TEST(GraphValidationText, AMissingLibraryIsOneProblemHoweverManyModulesNameIt) {
    const auto [status, err] = checked(graph_with(R"({"name": "a", "library": "no.such", "module": 0},
                                                    {"name": "b", "library": "no.such", "module": 1},
                                                    {"name": "c", "library": "no.such", "module": "x"})",
                                                  ""));
    EXPECT_EQ(status, qel_host::run_invalid);
    EXPECT_NE(err.find("modules[0] \"a\": unknown library 'no.such'"), std::string::npos) << err;
    // The repeats must be absent from the text, and the count of 1 below shows that they are not
    // counted either, as opposed to being counted but left out.
    EXPECT_EQ(err.find("modules[1]"), std::string::npos) << err;
    EXPECT_NE(err.find("qel-host: 1 problem; nothing was run or written"), std::string::npos) << err;
}

// A file of megabytes full of problems: a short report, status 2.
TEST(GraphValidationText, AFileOfMegabytesFullOfProblemsGivesAShortReport) {
    std::string modules;
    // 1 << 20 is 1048576, the byte count the report must give for this name after showing only its
    // first 48 characters.
    const std::string long_name(1 << 20, 'n');
    for (int m = 0; m < 2000; ++m) {
        std::string inputs;
        // Inputs are named "0" to "99", and each has the string "s" as its value, which is a
        // problem whatever the module is. The comma goes before every entry but the first, since
        // JSON allows none at the end.
        for (int i = 0; i < 100; ++i) inputs += (i ? ", \"" : "\"") + std::to_string(i) + "\": \"s\"";
        modules += std::string(m ? "," : "") + R"({"name": ")" + (m == 0 ? long_name : "m" + std::to_string(m)) +
                   R"(", "library": "l", "module": 0, "inputs": {)" + inputs + "}}";
    }
    const std::string text = graph_with(modules, "");
    // Makes sure the text really is larger than 2 MiB (2097152 bytes), since the limit on the
    // report's size below would say little about a small file.
    ASSERT_GT(text.size(), 2u << 20);
    const auto [status, err] = checked(text);
    EXPECT_EQ(status, qel_host::run_invalid);
    // With 200001 problems, even one byte for each would be ten times this limit, so the report
    // can only pass by leaving most of them out.
    EXPECT_LT(err.size(), 20000u);
    EXPECT_TRUE(one_printable_line_each(err));
    // modules[0] has 101 problems: its 100 string values and the missing library, which is
    // reported at the first module that names it. With 93 not shown, 8 are.
    EXPECT_NE(err.find("modules[0] \"" + std::string(48, 'n') + "\"... (1048576 bytes): 93 more problems here, not shown"),
              std::string::npos)
        << err.substr(0, 3000);
    // The total counts the problems that are not shown: 2000 modules times 100 values is 200000,
    // and the library "l", missing for all of them but counted once, makes 200001. A failure
    // prints only the start of the report, to keep the test log readable.
    EXPECT_NE(err.find("qel-host: 200001 problems; nothing was run or written"), std::string::npos) << err.substr(0, 3000);
}

// No limit is passed to checked(), so this also fixes the default. 3e7 is 30000000 elements
// against 20000. The line break at the end of the expected text makes sure that the hint about
// --max-count closes the line.
TEST(GraphValidationCounts, ACountAboveTheLimitIsRefusedBeforeTheRun) {
    const auto [status, err] = checked(graph_with(
        R"({"name": "r", "library": "mesh.generators.shapes", "module": 2, "inputs": {"num_rays": 3e7}})", ""));
    EXPECT_EQ(status, qel_host::run_invalid);
    EXPECT_NE(err.find("qel-host: g.json: modules[0] \"r\": inputs.num_rays: 3e+07 elements is above the limit of 20000 "
                       "(--max-count N raises it)\n"),
              std::string::npos)
        << err;
}

// Calls the steps one by one with a limit of 100 to find where it bites. 100 passes and 101 is
// refused, so the limit itself is allowed. 100.9 passes too, so a fraction above the limit is not
// enough. A hugely negative count is not this check's concern, and neither is 1e30 for an input
// that is not a count.
TEST(GraphValidationCounts, TheLimitHoldsForCountInputsOnly) {
    struct count_case {
        const char* input;
        const char* value;
        bool refused;
    };
    for (const count_case& c : {count_case{"num_rays", "100", false}, count_case{"num_rays", "100.9", false},
                                count_case{"num_rays", "101", true}, count_case{"num_rays", "-1e30", false},
                                count_case{"size", "1e30", false}}) {
        SCOPED_TRACE(std::string(c.input) + " " + c.value);
        // The comparison goes through std::string because == on two char pointers would compare
        // addresses. Module 2 is 'mesh;particles;mesh_rays', which has the input num_rays.
        const std::string module = c.input == std::string("size") ? "0" : "2";  // the needle's size is no count
        qel_host::problem_list problems;
        const qel_host::graph_file file = qel_host::parse_graph_file(
            graph_with(R"({"name": "r", "library": "mesh.generators.shapes", "module": )" + module +
                           R"(, "inputs": {")" + c.input + "\": " + c.value + "}}",
                       ""),
            problems);
        const qel_host::graph_plan plan = qel_host::resolve_graph(file, QEL_PLUGIN_DIR, problems);
        // Parsing and resolving add to the same list as the count check, so it must be empty here
        // for the number below to speak of check_counts() alone. The first line is read only when
        // the assertion fails, when there is one to read.
        ASSERT_TRUE(problems.empty()) << problems.lines().front();
        qel_host::check_counts(file, plan, 100, problems);
        EXPECT_EQ(problems.count(), c.refused ? 1u : 0u);
    }
}

// Either the name or the option can mark a count. The pairs show the edges: "number" starts like
// "num_particles" but lacks the underscore, "cells" is a count with the option "count" but not
// with "min", and "num_points" has a fitting name but is a float3, so it is not one.
TEST(GraphValidationCounts, NamesAndSpecOptionsMarkACount) {
    struct marked_case {
        const char* name;
        int type_code;
        const char* option_key;
        bool count;
    };
    for (const marked_case& c : {marked_case{"num_particles", qel_type_float, "", true},
                                 marked_case{"cell_count", qel_type_float, "", true},
                                 marked_case{"count", qel_type_float, "", true},
                                 marked_case{"cells", qel_type_float, "count", true},
                                 marked_case{"cells", qel_type_float, "min", false},
                                 marked_case{"number", qel_type_float, "", false},
                                 marked_case{"num_points", qel_type_float3, "", false}}) {
        SCOPED_TRACE(c.name);
        qel_host::parameter_entry p;
        p.name = c.name;
        p.type_code = c.type_code;
        // An empty key leaves the option unset, which is a different state from an option with an
        // empty name.
        if (*c.option_key) p.option = qel_host::spec_option{c.option_key, "1"};
        EXPECT_EQ(qel_host::is_count_input(p), c.count);
    }
}

// An input given a value in the file and fed by a connection is refused,
// and an input takes exactly its number of numbers, wherever its module
// stands in the file: the checks keep what they know per module and per
// input. The texture source comes from the host tests' fixture plug-in.
TEST(GraphValidationInputs, AValueAndAConnectionOrAWrongCountIsRefusedAtAnyModule) {
    struct input_case {
        const char* name;
        std::string modules, connections;
        // Compared as a whole, so an extra line or another order fails too. An empty list means
        // that the graph must be accepted.
        std::vector<std::string> problems;  // every line, in order
    };
    const std::string source = R"({"name": "source", "library": "texture_source", "module": 0, "inputs": {"gl_name": 5}})";
    const std::string emitter = R"({"name": "emitter", "library": "particlesystems.generators.fountain", "module": 0,
                                    "inputs": {"num_particles": 10}})";
    const std::string disc = R"({"name": "disc", "library": "mesh.generators.shapes", "module": 3,
                                 "inputs": {"num_segments": 8}})";
    // Differs from fed_sprites below only in giving "texture" a value. With the same connections,
    // the first must be refused and the second accepted, so that value alone decides.
    const std::string given_sprites = R"({"name": "sprites", "library": "renderers.particlesystems.sprites", "module": 0,
                                          "inputs": {"size": 0.5, "texture": {"sprite": "soft_dot"}}})";
    const std::string fed_sprites = R"({"name": "sprites", "library": "renderers.particlesystems.sprites", "module": 0,
                                        "inputs": {"size": 0.5}})";
    // Connections name modules, not positions, so the same text works for each order of modules in
    // the cases. The texture is fed by the second entry, hence connections[1] in the expected
    // message.
    const std::string sprite_connections = R"({"from": "emitter.particlesystem", "to": "sprites.particlesystem"},
                                              {"from": "source.texture", "to": "sprites.texture"})";
    const std::string given_and_fed = "connections[1].to: 'sprites.texture' is given a value in the file and a "
                                      "connection; keep one of them";
    // The cases move the module at fault through the file: sprites stands first and then fourth,
    // wind third (modules[2]) and rays second (modules[1]). The modules around it have valid
    // values of their own, so anything stored under the wrong module or input would show up as a
    // missing or an extra problem.
    const input_case cases[] = {
        {"a texture input of the first module", given_sprites + "," + source + "," + emitter, sprite_connections,
         {given_and_fed}},
        {"a texture input of the fourth module", disc + "," + emitter + "," + source + "," + given_sprites,
         sprite_connections, {given_and_fed}},
        {"values for other inputs of every module, the texture fed only", disc + "," + emitter + "," + source + "," + fed_sprites,
         sprite_connections, {}},
        {"two numbers for a float3 input of the third module",
         disc + "," + emitter + R"(, {"name": "wind", "library": "particlesystems.generators.fountain", "module": 1,
                                     "inputs": {"wind": [1, 2]}})",
         R"({"from": "emitter.particlesystem", "to": "wind.in_particlesystem"})",
         {"modules[2] \"wind\": inputs.wind: a float3 input takes 3 numbers, got 2"}},
        {"five numbers for a float4 input of the second module",
         disc + R"(, {"name": "rays", "library": "mesh.generators.shapes", "module": 2,
                      "inputs": {"center_color": [1, 1, 1, 1, 1]}})",
         "", {"modules[1] \"rays\": inputs.center_color: a float4 input takes 4 numbers, got 5"}},
    };
    // The texture source lies in another folder than the plug-ins proper, so a search path of two
    // folders is built, where the other tests pass the single folder directly.
    qel_host::plugin_path plugins(QEL_PLUGIN_DIR);
    plugins.add(TEXTURE_FIXTURE_PLUGIN_DIR);
    for (const input_case& c : cases) {
        SCOPED_TRACE(c.name);
        qel_host::problem_list problems;
        const qel_host::graph_file file = qel_host::parse_graph_file(graph_with(c.modules, c.connections), problems);
        // These graphs are well formed as text, so parsing must accept them all. The faults need
        // the modules' parameter types, which are known only once the libraries are resolved.
        ASSERT_TRUE(problems.empty()) << problems.lines().front();
        qel_host::resolve_graph(file, plugins, problems);
        // These lines come straight from the list, so they lack the "qel-host: g.json: " prefix
        // that the reports of run_graph_text() carry.
        EXPECT_EQ(problems.lines(), c.problems);
    }
}

// The file lists the chain backwards: noise is 0, wind 1, emitter 2 and disc 3. Noise needs wind
// and wind needs emitter, which gives 2, 1, 0. Disc waits for nothing, yet it comes last, as it
// does in the file. The order holds indexes into the file's modules, not names.
TEST(GraphValidationOrder, ProducersComeFirstAndFileOrderAmongEquals) {
    qel_host::problem_list problems;
    const qel_host::graph_file file = qel_host::parse_graph_file(
        graph_with(R"({"name": "noise", "library": "particlesystems.generators.fountain", "module": 2},
                      {"name": "wind", "library": "particlesystems.generators.fountain", "module": 1},
                      {"name": "emitter", "library": "particlesystems.generators.fountain", "module": 0},
                      {"name": "disc", "library": "mesh.generators.shapes", "module": 3})",
                   R"({"from": "wind.particlesystem", "to": "noise.in_particlesystem"},
                      {"from": "emitter.particlesystem", "to": "wind.in_particlesystem"})"),
        problems);
    const qel_host::graph_plan plan = qel_host::resolve_graph(file, QEL_PLUGIN_DIR, problems);
    ASSERT_TRUE(problems.empty()) << problems.lines().front();
    EXPECT_EQ(plan.order, (std::vector<size_t>{2, 1, 0, 3}));
}

// The cycle is made of n, w and m, at places 1, 2 and 3 of the file, while e at place 0 has no
// connection and must not be named. The message starts at n, the earliest of the three, although
// the first connection listed starts at w. It then follows the data from output to input, n to m
// to w, and repeats n to close the circle. A fixed starting point keeps the message the same
// however the connections are ordered.
TEST(GraphValidationOrder, ACycleBehindAChainIsNamedFromItsEarliestModule) {
    const auto [status, err] = checked(graph_with(
        R"({"name": "e", "library": "particlesystems.generators.fountain", "module": 0},
           {"name": "n", "library": "particlesystems.generators.fountain", "module": 2},
           {"name": "w", "library": "particlesystems.generators.fountain", "module": 1},
           {"name": "m", "library": "particlesystems.generators.fountain", "module": 1})",
        R"({"from": "w.particlesystem", "to": "n.in_particlesystem"},
           {"from": "n.particlesystem", "to": "m.in_particlesystem"},
           {"from": "m.particlesystem", "to": "w.in_particlesystem"})"));
    EXPECT_EQ(status, qel_host::run_invalid);
    EXPECT_NE(err.find("connections: they form a cycle, n -> m -> w -> n"), std::string::npos) << err;
}

}  // namespace
