// What needs no library and no drawing: graph files read into their
// settings, the option values taken, the problem list's caps, and the
// --stats table, each exact.
#include <gtest/gtest.h>

#include <cmath>

#include <sstream>
#include <string>
#include <vector>

#include "run/graph_command.h"
#include "run/graph_file.h"
#include "run/run_report.h"

namespace {

// Problems are added to the caller's list, so a case that checks an exact count or the first line
// needs a fresh list of its own.
qel_host::graph_file parsed(const std::string& text, qel_host::problem_list& problems) {
    return qel_host::parse_graph_file(text, problems);
}

// The fields land right after "module": 3 and its comma, so they must be one or more key-value
// pairs with no comma at the end. Passing "name": "d" gives {"modules": [{"library":
// "mesh.generators.shapes", "module": 3, "name": "d"}]}.
std::string module_with(const std::string& fields) {
    return R"({"modules": [{"library": "mesh.generators.shapes", "module": 3, )" + fields + "}]}";
}

TEST(GraphFileColours, ThreeNumbersAreOpaqueAndFourGiveTheirAlpha) {
    struct colour_case {
        const char* numbers;
        float r, g, b, a;
    };
    // The first case gives no alpha and expects 1. The last gives an alpha of 0, which must be
    // kept and not taken for a missing one; it also shows that both ends of the range, 0 and 1,
    // are accepted.
    for (const colour_case& c : {colour_case{"[0.1, 0.2, 0.3]", 0.1f, 0.2f, 0.3f, 1.0f},
                                 colour_case{"[0.1, 0.2, 0.3, 0.4]", 0.1f, 0.2f, 0.3f, 0.4f},
                                 colour_case{"[1, 0, 0.5, 0]", 1.0f, 0.0f, 0.5f, 0.0f}}) {
        SCOPED_TRACE(c.numbers);
        qel_host::problem_list problems;
        // The same numbers are pasted in twice, as a module's color and as the run's background,
        // so one text checks both places where a colour is read.
        const qel_host::graph_file file = parsed(
            R"({"modules": [{"name": "d", "library": "l", "module": 3, "color": )" + std::string(c.numbers) +
                "}], \"run\": {\"background\": " + c.numbers + "}}",
            problems);
        // The message after << is evaluated only when the assertion fails, and then the list holds
        // a line, so front() is not called on an empty one.
        ASSERT_TRUE(problems.empty()) << problems.lines().front();
        // An ASSERT and not an EXPECT: the loop below dereferences this optional, so the test must
        // stop here when it is empty.
        ASSERT_TRUE(file.modules[0].color.has_value());
        for (const color4& got : {*file.modules[0].color, file.run.background}) {
            EXPECT_FLOAT_EQ(got.r, c.r);
            EXPECT_FLOAT_EQ(got.g, c.g);
            EXPECT_FLOAT_EQ(got.b, c.b);
            EXPECT_FLOAT_EQ(got.a, c.a);
        }
    }
}

TEST(GraphFileColours, OtherSizesAndValuesOutside0To1AreRefused) {
    // Two and five numbers lie just outside the accepted sizes; 1.5 stands in the alpha place and
    // -0.1 in the red one, so both ends of the range are tried; the bare 0.5 is no array at all.
    for (const char* numbers : {"[0.1, 0.2]", "[0.1, 0.2, 0.3, 0.4, 0.5]", "[0.1, 0.2, 0.3, 1.5]", "[-0.1, 0, 0]", "0.5"}) {
        qel_host::problem_list problems;
        parsed(module_with(R"("name": "d", "color": )" + std::string(numbers)), problems);
        // One wrong colour must give one line, and the ASSERT also keeps lines()[0] below from
        // reading an empty list.
        ASSERT_EQ(problems.count(), 1u) << numbers;
        EXPECT_NE(problems.lines()[0].find("\"color\" must be 3 or 4 numbers from 0 to 1"), std::string::npos);
    }
}

// A key given twice in one object is refused with its line, wherever the
// object is; the same key in other objects, or a key's text as a value or in
// an array, is not a repeat.
TEST(GraphFileKeys, AKeyGivenTwiceInOneObjectIsRefusedWithItsLine) {
    struct key_case {
        const char* text;
        // The complete list expected, in order; empty when the text must be accepted.
        std::vector<std::string> lines;
    };
    const key_case cases[] = {
        {R"({"modules": [{"name": "d", "library": "l", "module": 3}],
             "run": {"frames": 2,
                     "frames": 3}})",
         {"line 3: the key \"frames\" is given twice in one object; give it once"}},
        {R"({"modules": [{"name": "d", "library": "l", "module": 3, "module": 2}]})",
         {"line 1: the key \"module\" is given twice in one object; give it once"}},
        {R"({"modules": [{"name": "d", "library": "l", "module": 3, "inputs": {"a": 1, "\u0061": 2}}]})",
         {"line 1: the key \"a\" is given twice in one object; give it once"}},
        {R"({"modules": [{"name": "d", "library": "l", "module": 3}, {"name": "e", "library": "l", "module": 3}],
             "run": {"camera": {"fov": 20}, "output": "fov", "blend": "alpha"}})",
         {}},
        {R"({"modules": [{"name": "d", "library": "l", "module": 3, "inputs": {"v": [1, 2], "w": [1, 2]}}],
             "connections": [], "run": {"output": "a, \"b\": \"c\" ,{"}})",
         {}},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.text);
        qel_host::problem_list problems;
        parsed(c.text, problems);
        // Whole lists are compared, so a second, unwanted problem fails the case too, and the two
        // texts without repeats must be valid in every other way.
        EXPECT_EQ(problems.lines(), c.lines);
    }
}

TEST(GraphFileNames, OneTo64LettersDigitsUnderscoresOrDashes) {
    struct name_case {
        std::string name;
        bool accepted;
    };
    // Lengths 64 and 65 stand on either side of the limit, and the empty name is below the
    // smallest. The last name ends in a two-byte UTF-8 letter, which is refused: only ASCII
    // letters count.
    for (const name_case& c : {name_case{"d", true}, name_case{"Disc_2-b", true}, name_case{std::string(64, 'n'), true},
                               name_case{"", false}, name_case{std::string(65, 'n'), false}, name_case{"a b", false},
                               name_case{"a.b", false}, name_case{"caf\xc3\xa9", false}}) {
        SCOPED_TRACE(c.name);
        qel_host::problem_list problems;
        parsed(module_with(R"("name": ")" + c.name + "\""), problems);
        EXPECT_EQ(problems.empty(), c.accepted);
        // The EXPECT above does not stop the test, so a name wrongly accepted arrives here with an
        // empty list, and lines()[0] must not be read then.
        if (!c.accepted && !problems.empty()) {
            EXPECT_NE(problems.lines()[0].find("\"name\" must be 1 to 64 letters, digits, '_' or '-'"), std::string::npos);
        }
    }
}

TEST(GraphFileProblems, UserTextStandsEscapedAndCutInOneLine) {
    qel_host::problem_list problems;
    // 10 * 1024 * 1024 is 10485760, the byte count the shortened key must report below.
    const std::string huge(10 * 1024 * 1024, 'x');
    // The escapes stand in raw strings, so the document itself holds only their text. The control
    // characters (escape, newline, carriage return, bell) come into being when the reader decodes
    // the JSON, and must be escaped again on their way into a problem line.
    parsed(R"({"modules": [{"name": "a\u001b[2J\nb", "library": "l", "module": 0, "inputs": {"k\r": "s"}}],
               "j\u0007": 1, ")" + huge + "\": 2}",
           problems);
    // The lines are joined with '|' and not with a newline, because the character check below
    // refuses anything under 0x20.
    std::string all;
    for (const std::string& line : problems.lines()) all += line + "|";
    EXPECT_NE(all.find("unknown key \"j\\x07\""), std::string::npos) << all;
    // A long key is cut to its first 48 bytes, followed by its full length. The joined text is not
    // added to the failure message here.
    EXPECT_NE(all.find("unknown key \"" + std::string(48, 'x') + "\"... (10485760 bytes)"), std::string::npos);
    EXPECT_NE(all.find("modules[0] \"a\\x1b[2J\\nb\": inputs.'k\\r': expected a number"), std::string::npos) << all;
    // Accepts printable ASCII only, 0x20 to 0x7e. A byte of 0x80 or more fails whether char is
    // signed or not: as a negative value it fails the first comparison, as a positive one the
    // second.
    for (char c : all) ASSERT_TRUE(c >= 0x20 && c < 0x7f) << all;
    // Bounds the total, so the huge key cannot have slipped in whole through some other line.
    EXPECT_LT(all.size(), 2000u);
}

TEST(ProblemList, KeepsAFewPerPartAndInAllAndCountsTheRest) {
    qel_host::problem_list problems;
    // Twenty problems for one part: numbers 0 to 7 are kept, the other 12 are only counted.
    for (int i = 0; i < 20; ++i) problems.add("modules[0] \"a\"", "problem " + std::to_string(i));
    problems.add("run", "a run problem");
    // count() tells the problems added, 20 + 1, not the lines kept.
    EXPECT_EQ(problems.count(), 21u);
    std::vector<std::string> lines = problems.lines();
    // Eight kept lines, the note on the 12 others, and the line for "run" make 10. The note
    // follows its own part's lines, before the next part, and a part that has filled its share
    // does not keep "run" out.
    ASSERT_EQ(lines.size(), qel_host::problem_list::max_per_part + 2);
    EXPECT_EQ(lines[0], "modules[0] \"a\": problem 0");
    EXPECT_EQ(lines[7], "modules[0] \"a\": problem 7");
    EXPECT_EQ(lines[8], "modules[0] \"a\": 12 more problems here, not shown");
    EXPECT_EQ(lines[9], "run: a run problem");

    qel_host::problem_list many;
    // One problem for each of 100 parts, so the limit per part is never reached and only the one
    // on the whole list acts: 40 lines are kept, and the last line counts the other 60.
    for (int m = 0; m < 100; ++m) many.add("modules[" + std::to_string(m) + "]", "wrong");
    EXPECT_EQ(many.count(), 100u);
    lines = many.lines();
    ASSERT_EQ(lines.size(), qel_host::problem_list::max_kept + 1);
    EXPECT_EQ(lines[39], "modules[39]: wrong");
    EXPECT_EQ(lines.back(), "and 60 more problems, not shown");
}

TEST(ProblemList, ANoteThatFindsNoRoomIsCountedInTheLastLine) {
    qel_host::problem_list problems;
    // 5 parts with 8 problems each fill the list to exactly 40 while no part goes over its own
    // limit, so there is no note yet.
    for (int m = 0; m < 5; ++m)
        for (int i = 0; i < 8; ++i) problems.add("modules[" + std::to_string(m) + "]", "wrong");
    for (int i = 0; i < 3; ++i) problems.add("modules[0]", "late");  // the list is full: no note for modules[0]
    const std::vector<std::string> lines = problems.lines();
    // 40 kept lines and the closing one. The three late problems are over both limits, and must
    // still be counted there and not vanish with the note that had no room.
    ASSERT_EQ(lines.size(), 41u);
    EXPECT_EQ(lines.back(), "and 3 more problems, not shown");
}

// The options the command line gives, as run_graph_text takes them.
qel_host::run_request request_with(std::vector<std::pair<std::string, std::string>> settings,
                                   qel_host::problem_list& problems, std::optional<std::string> max_count = {}) {
    // What the parse finds goes into a list nobody checks; the caller's list receives only what
    // request_for reports about the options.
    qel_host::problem_list none;
    const qel_host::graph_file file = parsed(module_with(R"("name": "d")"), none);
    qel_host::graph_options options;
    options.settings = std::move(settings);
    // Added after the caller's settings, so a case names only the options it is about.
    options.settings.emplace_back("--out", std::string(QEL_BINARY_DIR) + "/tests/run/never_made");
    // An empty optional means the option was not given; an optional holding "" means it was given
    // without a value, which is refused. The two must stay distinct.
    options.max_count = std::move(max_count);
    return qel_host::request_for(file, options, "unused", problems);
}

TEST(RunOptions, TheSmallestValuesAreTaken) {
    qel_host::problem_list problems;
    // The count limit is passed as its own argument because it is no entry of settings. Its "0"
    // must come through as 0 and not as a sign to use the default.
    const qel_host::run_request r =
        request_with({{"--size", "64x1"}, {"--frames", "1"}, {"--seed", "0"}, {"--sheet", "0"}}, problems, "0");
    ASSERT_TRUE(problems.empty()) << problems.lines().front();
    EXPECT_EQ(r.run.width, 64);
    EXPECT_EQ(r.run.height, 1);
    EXPECT_EQ(r.run.frames, 1);
    EXPECT_EQ(r.run.seed, 0u);
    EXPECT_EQ(r.run.contact_sheet_frames, 0);
    EXPECT_EQ(r.max_count, 0u);
}

TEST(RunOptions, MaxCountIsAWholeNumberAndDefaultsToTheMeasuredLimit) {
    qel_host::problem_list problems;
    EXPECT_EQ(request_with({}, problems).max_count, qel_host::default_max_count);
    // 4294967295 is 2^32 - 1, the largest value taken; the first refused one, 4294967296, is in
    // the list below. Both good calls share one list, since neither may add to it.
    EXPECT_EQ(request_with({}, problems, "4294967295").max_count, 4294967295u);
    ASSERT_TRUE(problems.empty());
    for (const char* bad : {"-1", "4294967296", "1e5", "lots", ""}) {
        // A new list for each bad value, so that the count of 1 belongs to this value alone.
        qel_host::problem_list refused;
        request_with({}, refused, std::string(bad));
        ASSERT_EQ(refused.count(), 1u) << bad;
        EXPECT_EQ(refused.lines()[0], "--max-count needs a whole number of elements from 0 to 4294967295");
    }
}

// A video asked for of a run that has nothing to write it with (a program
// on the run library alone) is refused before the run, as any option is;
// the program gives its writers (media_files.h, tested through qel-host).
TEST(MediaOptions, AVideoWithoutWritersIsRefusedInOneLine) {
    for (const bool animation : {false, true}) {
        // The options are built here and not through request_with, which has no parameter for a
        // video or an animation.
        qel_host::problem_list none, problems;
        const qel_host::graph_file file = parsed(module_with(R"("name": "d")"), none);
        qel_host::graph_options options;
        options.settings = {{"--out", std::string(QEL_BINARY_DIR) + "/tests/run/never_made"}};
        (animation ? options.animation : options.video) = std::string(QEL_BINARY_DIR) + "/tests/run/never_made.x";
        qel_host::request_for(file, options, "unused", problems);
        ASSERT_EQ(problems.count(), 1u);
        EXPECT_EQ(problems.lines()[0], std::string(animation ? "--animation" : "--video") +
                                           ": this program writes no videos or animations");
    }
}

// A video's rate is the run's, 1 / frame delta, whole when the rate given
// was: the float kept for 1/30 s must not make a video of 29.9999990 frames
// a second.
TEST(MediaOptions, TheRateOfAVideoIsOneOverTheFrameDeltaAndWholeWhenGivenWhole) {
    const std::pair<const char*, double> cases[] = {{"30", 30.0}, {"60", 60.0}, {"24", 24.0}, {"29.97", 29.97},
                                                    {"12.5", 12.5}, {"1000", 1000.0}};
    for (const auto& [rate, expected] : cases) {
        qel_host::problem_list problems;
        const qel_host::run_request r = request_with({{"--rate", rate}}, problems);
        ASSERT_TRUE(problems.empty()) << rate;
        // The tolerance is relative, one part in a million: far wider than the rounding of a
        // float, yet narrow enough to tell 29.97 from 30.
        EXPECT_NEAR(qel_host::frames_per_second(r.run), expected, expected * 1e-6) << rate;
        // Whole rates must come back exactly, without tolerance; 29.97 and 12.5 are held to the
        // tolerance above only.
        if (expected == std::round(expected)) {
            EXPECT_EQ(qel_host::frames_per_second(r.run), expected) << rate;
        }
    }
}

// The export options of a ten-frame run, as run_graph_text takes them.
qel_host::run_request export_request_with(void (*set)(qel_host::graph_options&), qel_host::problem_list& problems) {
    qel_host::problem_list none;
    const qel_host::graph_file file = parsed(module_with(R"("name": "d")"), none);
    qel_host::graph_options options;
    options.settings = {{"--frames", "10"}, {"--out", std::string(QEL_BINARY_DIR) + "/tests/run/never_made"}};
    // Set before the case's own function runs, so that a case can take the mesh export away again
    // with reset(), as without_an_export and weld_without_a_mesh do.
    options.export_mesh = "d.mesh";
    set(options);
    return qel_host::request_for(file, options, "unused", problems);
}

// One row of the table below. The options are changed through a plain function pointer, which a
// lambda converts to only as long as it captures nothing.
struct export_frames_case {
    const char* name;
    void (*set)(qel_host::graph_options&);
    int first, last;      // the frames exported, when no problem is expected
    const char* problem;  // the one line expected, or ""
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const export_frames_case& c, std::ostream* os) { *os << c.name; }

class ExportFrames : public ::testing::TestWithParam<export_frames_case> {};

TEST_P(ExportFrames, AreOneFrameOrARangeWithinTheRun) {
    const export_frames_case& c = GetParam();
    qel_host::problem_list problems;
    const qel_host::run_request r = export_request_with(c.set, problems);
    // A non-empty text means a refusal is expected. The test then ends before the request is
    // looked at, so first and last of such a row are never read.
    if (*c.problem) {
        ASSERT_EQ(problems.count(), 1u);
        EXPECT_EQ(problems.lines()[0], c.problem);
        return;
    }
    ASSERT_TRUE(problems.empty()) << problems.lines().front();
    ASSERT_EQ(r.exports.size(), 1u);
    // The run's length is passed in because the default export is its last frame, which depends on
    // it: with 10 frames, both first and last are 9.
    EXPECT_EQ(r.exports[0].first(10), c.first);
    EXPECT_EQ(r.exports[0].last(10), c.last);
    // Both ends belong to the range: for "2:5", frames 2, 3, 4 and 5 are exported, and 0, 1 and 6
    // to 9 are not.
    for (int frame = 0; frame < 10; ++frame)
        EXPECT_EQ(r.exports[0].exports_at(frame, 10), frame >= c.first && frame <= c.last) << frame;
}

// Frames count from 0, so a run of ten ends at 9: "0:9" is all of it, and "8:10" is well formed
// but reaches one frame too far. Malformed ranges are quoted back in the message. The last
// argument makes each row's name part of its test's name, so names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    RunOptions, ExportFrames,
    ::testing::Values(
        export_frames_case{"the_last_by_default", [](qel_host::graph_options&) {}, 9, 9, ""},
        export_frames_case{"one_frame", [](qel_host::graph_options& o) { o.export_frame = "3"; }, 3, 3, ""},
        export_frames_case{"a_range", [](qel_host::graph_options& o) { o.export_frames = "2:5"; }, 2, 5, ""},
        export_frames_case{"the_whole_run", [](qel_host::graph_options& o) { o.export_frames = "0:9"; }, 0, 9, ""},
        export_frames_case{"a_range_of_one", [](qel_host::graph_options& o) { o.export_frames = "4:4"; }, 4, 4, ""},
        export_frames_case{"backwards", [](qel_host::graph_options& o) { o.export_frames = "5:2"; }, 0, 0,
                           "--export-frames needs FIRST:LAST, two frame numbers with FIRST no later than LAST (such "
                           "as 0:119), not '5:2'"},
        export_frames_case{"no_colon", [](qel_host::graph_options& o) { o.export_frames = "2-5"; }, 0, 0,
                           "--export-frames needs FIRST:LAST, two frame numbers with FIRST no later than LAST (such "
                           "as 0:119), not '2-5'"},
        export_frames_case{"half_a_range", [](qel_host::graph_options& o) { o.export_frames = ":5"; }, 0, 0,
                           "--export-frames needs FIRST:LAST, two frame numbers with FIRST no later than LAST (such "
                           "as 0:119), not ':5'"},
        export_frames_case{"past_the_run", [](qel_host::graph_options& o) { o.export_frames = "8:10"; }, 0, 0,
                           "--export-mesh d.mesh: frame 10 is past the last frame (9)"},
        export_frames_case{"both_options",
                           [](qel_host::graph_options& o) { o.export_frame = "1", o.export_frames = "2:3"; }, 0, 0,
                           "--export-frame and --export-frames both say which frames to export: give one"},
        export_frames_case{"without_an_export",
                           [](qel_host::graph_options& o) { o.export_mesh.reset(), o.export_frames = "2:3"; }, 0, 0,
                           "--format and --export-frame(s) go with --export-mesh or --export-particles"},
        export_frames_case{"weld_without_a_mesh",
                           [](qel_host::graph_options& o) { o.export_mesh.reset(), o.export_particles = "d.p", o.weld = true; },
                           0, 0, "--weld goes with --export-mesh"}),
    [](const auto& info) { return std::string(info.param.name); });

// A graph file asks for exports as the options do; they join the command
// line's, named by their place in the file.
TEST(GraphFileExports, AreReadAndJoinTheOptionsExports) {
    qel_host::problem_list problems;
    const qel_host::graph_file file = parsed(
        R"({"modules": [{"name": "d", "library": "l", "module": 3}], "run": {"frames": 10},
            "exports": [{"mesh": "d.mesh", "format": "ply", "frames": [2, 4], "weld": true},
                        {"particles": "e.particlesystem", "frame": 3, "skip_parked": true}]})",
        problems);
    // The file must read without problems before its exports are joined with the options; the same
    // list is then used for both steps.
    ASSERT_TRUE(problems.empty()) << problems.lines().front();
    qel_host::graph_options options;
    options.settings = {{"--out", std::string(QEL_BINARY_DIR) + "/tests/run/never_made"}};
    options.export_mesh = "d.other";
    const qel_host::run_request r = qel_host::request_for(file, options, "unused", problems);
    ASSERT_TRUE(problems.empty()) << problems.lines().front();
    // One export from the options and two from the file. The command line's comes first, so the
    // file's exports[0] is r.exports[1].
    ASSERT_EQ(r.exports.size(), 3u);
    EXPECT_EQ(qel_host::export_where(r.exports[0]), "--export-mesh d.other");
    const qel_host::export_request& mesh = r.exports[1];
    EXPECT_EQ(qel_host::export_where(mesh), "exports[0] d.mesh");
    EXPECT_EQ(mesh.format, "ply");
    EXPECT_EQ(mesh.first(10), 2);
    EXPECT_EQ(mesh.last(10), 4);
    EXPECT_TRUE(mesh.weld);
    const qel_host::export_request& particles = r.exports[2];
    EXPECT_EQ(particles.what, qel_host::export_request::kind::particles);
    // Neither the file nor the options name a format for the particles, so this is the default
    // one.
    EXPECT_EQ(particles.format, "csv");
    // A single "frame" reads as a range whose two ends are the same.
    EXPECT_EQ(particles.first(10), 3);
    EXPECT_EQ(particles.last(10), 3);
    EXPECT_TRUE(particles.skip_parked);
}

TEST(GraphFileExports, EachWrongExportIsOneLineNamingItsPlace) {
    // Each second text is the start of the expected line, not always the whole. In the case before
    // the last, the first entry is sound, so the one line must carry the index 1 of the wrong
    // entry. These problems are reported by the parse alone, before any request is made.
    const std::pair<const char*, const char*> cases[] = {
        {R"([{"format": "obj"}])", "exports[0]: name one output: \"mesh\": \"INSTANCE.OUTPUT\" or \"particles\": "
                                   "\"INSTANCE.OUTPUT\""},
        {R"([{"mesh": "d.mesh", "particles": "e.p"}])", "exports[0]: name one output: "},
        {R"([{"mesh": "d"}])", "exports[0]: \"mesh\" must be a string \"instance.output\""},
        {R"([{"mesh": "d.mesh", "frames": [4, 2]}])",
         "exports[0]: \"frames\" must be [FIRST, LAST], two frame numbers with FIRST no later than LAST"},
        {R"([{"mesh": "d.mesh", "frames": [1]}])", "exports[0]: \"frames\" must be [FIRST, LAST]"},
        {R"([{"mesh": "d.mesh", "frame": -1}])", "exports[0]: \"frame\" must be a frame number from 0 to 1000000"},
        {R"([{"mesh": "d.mesh", "frame": 1, "frames": [1, 2]}])", "exports[0]: give \"frame\" or \"frames\", not both"},
        {R"([{"mesh": "d.mesh", "skip_parked": true}])", "exports[0]: \"skip_parked\" goes with particles"},
        {R"([{"particles": "e.p", "weld": true}])", "exports[0]: \"weld\" goes with a mesh"},
        {R"([{"mesh": "d.mesh", "weld": 1}])", "exports[0]: \"weld\" must be true or false"},
        {R"([{"mesh": "d.mesh", "frame": 2, "file": "x.obj"}])", "exports[0]: unknown key \"file\""},
        {R"([{"mesh": "d.mesh"}, 3])", "exports[1]: expected an object"},
        {R"({"mesh": "d.mesh"})", "\"exports\" must be an array"},
    };
    for (const auto& [exports, line] : cases) {
        qel_host::problem_list problems;
        // The value of "exports" is pasted in whole, brackets included, so that a case can also
        // give something other than an array.
        parsed(R"({"modules": [{"name": "d", "library": "l", "module": 3}], "exports": )" + std::string(exports) + "}",
               problems);
        ASSERT_EQ(problems.count(), 1u) << exports;
        // rfind with position 0 can match only at the very start, so comparing with 0 tests that
        // the line begins with the text.
        EXPECT_EQ(problems.lines()[0].rfind(line, 0), 0u) << exports << ": " << problems.lines()[0];
    }
}

TEST(RunStatistics, TheTableIsAHeaderAndOneRowPerPart) {
    qel_host::run_statistics stats;
    // add_row returns the number by which record and samples refer to the row; rows are printed in
    // the order they were added.
    const size_t disc = stats.add_row("disc", "compute");
    const size_t total = stats.add_row("frame total", "modules+drawing");
    // Times go in as seconds and are printed as milliseconds. They are recorded out of order, so
    // the median, 2.000, is right only if it is taken by size and not by position.
    for (double s : {0.001, 0.003, 0.002}) stats.record(disc, s);
    // With an even number of samples the median is the mean of the middle two: (10 + 20) / 2 =
    // 15.000.
    for (double s : {0.010, 0.020}) stats.record(total, s);
    std::ostringstream table;
    stats.print(table);
    // The whole text is compared, so column widths, alignment and the three decimals are part of
    // what is checked.
    EXPECT_EQ(table.str(),
              "part         step              median ms      max ms\n"
              "disc         compute               2.000       3.000\n"
              "frame total  modules+drawing      15.000      20.000\n");
    EXPECT_EQ(stats.samples(disc), 3u);
}

}  // namespace
