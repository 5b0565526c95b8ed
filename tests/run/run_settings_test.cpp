// The run settings read from a graph file and from the command line: both
// readers keep a value in the same place, the defaults the usage text shows
// are the ones a run uses, and each problem names where its value came from.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "run/graph_command.h"
#include "run/run_settings.h"

namespace {

using qel_host::run_setting;
using qel_host::run_settings;
using options_given = std::vector<std::pair<std::string, std::string>>;

// Compared member by member with ==, with no tolerance, so two readers agree only when they arrive
// at exactly the same floats. A NaN in either value would make the two differ.
bool same(const vector3& a, const vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool same(const color4& a, const color4& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
// Takes the setting types that have no overload of their own. For vector3 and color4 the plain
// functions above match equally well, and overload resolution then prefers them to a template.
template <typename T>
bool same(const T& a, const T& b) {
    return a == b;
}

// Whether `a` and `b` hold the same value of setting `s`.
bool same_setting(run_settings a, run_settings b, run_setting s) {
    // The settings come in by value, so the pointers held in these two variants are into this
    // call's own copies and must not outlive it.
    const qel_host::setting_field fa = qel_host::field_of(a, s), fb = qel_host::field_of(b, s);
    // The visit picks the pointer type that `fa` holds, and get_if fetches the same type from
    // `fb`: the first star yields that pointer, the second the value. get_if gives null when the
    // types differ, so this relies on field_of choosing the type by `s` alone.
    return std::visit([&](auto* pa) { return same(*pa, **std::get_if<decltype(pa)>(&fb)); }, fa);
}

// Wraps the text, which must be a whole JSON object with its braces, in a small graph of one
// module, so that the value passes through the same parser as a full graph file. Parse problems
// land in `problems`; only the run part is handed back.
run_settings from_file(const std::string& run_object, qel_host::problem_list& problems) {
    const std::string text =
        R"({"modules": [{"name": "d", "library": "mesh.generators.shapes", "module": 3}], "run": )" + run_object + "}";
    return qel_host::parse_graph_file(text, problems).run;
}

// Starts from default settings, so whatever the options don't name keeps its default. `problems`
// is replaced, not added to.
run_settings from_options(const options_given& options, std::vector<std::string>& problems) {
    run_settings run;
    problems = qel_host::apply_setting_options(options, run);
    return run;
}

// One value written twice, once for each reader. It has to differ from the default, or the test
// could not tell a value that was read from one that was ignored.
struct reader_case {
    const char* run_object;
    options_given options;
    std::vector<run_setting> settings;  // what both set, away from the default
};

TEST(RunSettings, TheFileAndTheOptionsKeepAValueInTheSamePlace) {
    // The seed is the largest 32-bit unsigned number: a reader that passed it through a float
    // would round it to 4294967296, and a signed 32-bit int could not hold it. One --size fills
    // two settings, while the camera row needs four options for its four keys.
    const reader_case cases[] = {
        {R"({"frames": 7})", {{"--frames", "7"}}, {run_setting::frames}},
        {R"({"rate": 30})", {{"--rate", "30"}}, {run_setting::rate}},
        {R"({"frame_delta": 0.25})", {{"--frame-delta", "0.25"}}, {run_setting::frame_delta}},
        {R"({"width": 64, "height": 48})", {{"--size", "64x48"}}, {run_setting::width, run_setting::height}},
        {R"({"seed": 4294967295})", {{"--seed", "4294967295"}}, {run_setting::seed}},
        {R"({"camera": {"target": [1, -2, 3.5]}})", {{"--target", "1,-2,3.5"}}, {run_setting::camera_target}},
        {R"({"camera": {"distance": 2.5, "azimuth": -30, "elevation": 90, "fov": 20}})",
         {{"--distance", "2.5"}, {"--azimuth", "-30"}, {"--elevation", "90"}, {"--fov", "20"}},
         {run_setting::camera_distance, run_setting::camera_azimuth, run_setting::camera_elevation,
          run_setting::camera_fov}},
        {R"({"output": "frames/here"})", {{"--out", "frames/here"}}, {run_setting::output}},
        {R"({"blend": "alpha"})", {{"--blend", "alpha"}}, {run_setting::blend}},
        {R"({"contact_sheet": 0})", {{"--sheet", "0"}}, {run_setting::contact_sheet}},
        {R"({"samples": 4})", {{"--samples", "4"}}, {run_setting::samples}},
    };
    for (const reader_case& c : cases) {
        SCOPED_TRACE(c.run_object);
        qel_host::problem_list file_problems;
        std::vector<std::string> option_problems;
        const run_settings file = from_file(c.run_object, file_problems);
        const run_settings options = from_options(c.options, option_problems);
        // The message is evaluated only when the assertion fails, so front() is never called on an
        // empty list. A failure here ends the whole test, not just this case.
        ASSERT_TRUE(file_problems.empty()) << file_problems.lines().front();
        ASSERT_TRUE(option_problems.empty()) << option_problems.front();
        for (run_setting s : c.settings) {
            SCOPED_TRACE(qel_host::setting_info(s).key);
            // Equality alone would also hold if both readers dropped the value and left the
            // default. The second check rules that out: with frames 7, both must hold 7 and a
            // fresh run_settings must not.
            EXPECT_TRUE(same_setting(file, options, s));
            EXPECT_FALSE(same_setting(file, run_settings{}, s));
        }
    }
    qel_host::problem_list problems;
    // The comparison of the two readers would pass even if both stored the rate unconverted. This
    // pins the conversion: a rate of 30 must give a frame delta of about 0.0333.
    EXPECT_FLOAT_EQ(from_file(R"({"rate": 30})", problems).frame_delta, 1.0f / 30.0f);  // kept as seconds per frame
}

// The defaults the usage text and examples/README.md show, given back as
// values, change nothing. The output folder's default is chosen by the
// command, and the frame delta's is shown as the rate's inverse.
TEST(RunSettings, TheDefaultsShownAreTheDefaultsUsed) {
    // One object takes the options in turn without being reset, so an option that disturbs
    // another's setting shows up in the final comparison.
    run_settings run;
    for (const std::string& option : qel_host::setting_options()) {
        std::string value;
        bool shown_as_a_value = true;
        for (const qel_host::run_setting_info& s : qel_host::run_setting_table) {
            if (option != s.option) continue;
            // An option may stand in several rows of the table, and their defaults are joined in
            // table order: rows showing 64 and 48 would give "64x48", the form --size reads. This
            // needs the width's row to come before the height's.
            value += (value.empty() ? "" : "x") + std::string(s.shown_default);
            shown_as_a_value = s.kind != qel_host::run_setting_kind::folder && s.id != run_setting::frame_delta;
        }
        if (!shown_as_a_value) continue;
        const std::vector<std::string> problems = qel_host::apply_setting_options({{option, value}}, run);
        EXPECT_TRUE(problems.empty()) << option << " " << value;
    }
    // Built up as JSON: the first setting brings the opening brace, later ones a comma, and the
    // closing brace is added at the call below. The shown default goes in unquoted, so it must
    // itself be valid JSON, and at least one setting without an option is needed for the brace to
    // be there.
    std::string without_options;  // the settings no option sets, given in the file
    for (const qel_host::run_setting_info& s : qel_host::run_setting_table)
        if (!*s.option)
            without_options += (without_options.empty() ? "{" : ", ") + ("\"" + std::string(s.key) + "\": ") +
                               s.shown_default;
    qel_host::problem_list problems;
    const run_settings file = from_file(without_options + "}", problems);
    ASSERT_TRUE(problems.empty()) << without_options << ": " << problems.lines().front();
    // Goes over the whole table for both objects, not only the settings each was given, so a stray
    // write to any listed setting fails too. The comparison is exact: a default rate must come to
    // the very float of the default frame delta.
    for (const qel_host::run_setting_info& s : qel_host::run_setting_table) {
        EXPECT_TRUE(same_setting(run, run_settings{}, s.id)) << s.key;
        EXPECT_TRUE(same_setting(file, run_settings{}, s.id)) << s.key;
    }
}

// `lines` is the complete list of problems expected, in order; an empty one means the settings
// must be accepted.
struct problem_case {
    const char* name;
    const char* run_object;
    options_given options;
    std::vector<std::string> lines;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// problem_case. Without it, a failing case would be shown as raw bytes instead of its name.
void PrintTo(const problem_case& c, std::ostream* os) { *os << c.name; }

class RunSettingProblems : public ::testing::TestWithParam<problem_case> {};

// Goes through both stages a graph takes: the file is parsed, then the options are laid over it. A
// distance of -1 in the file with --distance 2 expects no problem, so such a range may be judged
// only on the merged value, not while parsing.
TEST_P(RunSettingProblems, EachNamesWhereItsValueCameFrom) {
    const problem_case& c = GetParam();
    qel_host::problem_list problems;
    qel_host::graph_file file = qel_host::parse_graph_file(
        R"({"modules": [{"name": "d", "library": "mesh.generators.shapes", "module": 3}], "run": )" +
            std::string(c.run_object) + "}",
        problems);
    qel_host::graph_options options;
    options.settings = c.options;
    options.settings.emplace_back("--out", std::string(QEL_BINARY_DIR) + "/tests/run/never_made");
    // Reached only when the file parsed without problems, so a file that fails to parse is
    // reported by its parse problems alone.
    if (problems.empty()) qel_host::request_for(file, options, "unused", problems);
    // Compares whole lists, so an extra line, a missing one or a changed order fails as much as
    // different wording. In "one_from_each" the option's distance must come before the file's
    // field of view.
    EXPECT_EQ(problems.lines(), c.lines);
}

// Text that can't be read as a value gives "--distance needs a number", while a readable value out
// of range gives "--distance: ..." with the value got. 1e39 is past a float's largest value, about
// 3.4e38, so it counts as unreadable. A rate of 1e-40 can be read, but its inverse, 1e40,
// overflows to inf and is refused as a frame delta. The names become part of the test names, so
// they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunSettingProblems,
    ::testing::Values(
        problem_case{"fov_option", "{}", {{"--fov", "200"}},
                     {"--fov: field of view must lie strictly between 0 and 180 degrees (got 200)"}},
        problem_case{"distance_option", "{}", {{"--distance", "0"}},
                     {"--distance: distance must be a finite number greater than 0 (got 0)"}},
        problem_case{"fov_in_the_file", R"({"camera": {"fov": 190}})", {},
                     {"run.camera: field of view must lie strictly between 0 and 180 degrees (got 190)"}},
        problem_case{"an_option_mends_the_file", R"({"camera": {"distance": -1}})", {{"--distance", "2"}}, {}},
        problem_case{"one_from_each", R"({"camera": {"fov": 190}})", {{"--distance", "-3"}},
                     {"--distance: distance must be a finite number greater than 0 (got -3)",
                      "run.camera: field of view must lie strictly between 0 and 180 degrees (got 190)"}},
        // A frame delta of 0 or less stops time: nothing moves, no particle is born.
        problem_case{"frame_delta_option_zero", "{}", {{"--frame-delta", "0"}},
                     {"--frame-delta: the frame delta must be a finite number of seconds greater than 0 (got 0)"}},
        problem_case{"frame_delta_in_the_file_negative", R"({"frame_delta": -0.1})", {},
                     {"run: the frame delta must be a finite number of seconds greater than 0 (got -0.1)"}},
        // Straight down and straight up are views; past them the camera turns over.
        problem_case{"elevation_straight_up_and_down", R"({"camera": {"elevation": -90}})", {{"--elevation", "90"}}, {}},
        problem_case{"elevation_option_past_straight_down", "{}", {{"--elevation", "90.5"}},
                     {"--elevation: elevation must lie from -90 to 90 degrees (got 90.5)"}},
        problem_case{"elevation_in_the_file_past_straight_up", R"({"camera": {"elevation": -120}})", {},
                     {"run.camera: elevation must lie from -90 to 90 degrees (got -120)"}},
        // A number is whole, finite and within a float's range.
        problem_case{"distance_option_beyond_a_float", "{}", {{"--distance", "1e39"}}, {"--distance needs a number"}},
        problem_case{"distance_option_nan", "{}", {{"--distance", "nan"}}, {"--distance needs a number"}},
        problem_case{"distance_option_inf", "{}", {{"--distance", "inf"}}, {"--distance needs a number"}},
        problem_case{"distance_option_with_a_tail", "{}", {{"--distance", "2x"}}, {"--distance needs a number"}},
        problem_case{"a_rate_with_no_finite_delta", "{}", {{"--rate", "1e-40"}},
                     {"--rate: the frame delta must be a finite number of seconds greater than 0 (got inf)"}},
        problem_case{"sheet_option", "{}", {{"--sheet", "2.5"}},
                     {"--sheet needs a whole number of frames from 0 to 100"}},
        problem_case{"sheet_in_the_file", R"({"contact_sheet": 101})", {},
                     {"run: \"contact_sheet\" must be a whole number of frames from 0 to 100"}},
        problem_case{"samples_option_none", "{}", {{"--samples", "0"}},
                     {"--samples needs a whole number of samples from 1 to 64"}},
        problem_case{"samples_in_the_file_beyond_any_driver", R"({"samples": 65})", {},
                     {"run: \"samples\" must be a whole number of samples from 1 to 64"}},
        problem_case{"blend_option", "{}", {{"--blend", "glow"}}, {"--blend needs additive or alpha"}},
        problem_case{"blend_in_the_file", R"({"blend": "glow"})", {},
                     {"run: \"blend\" must be \"additive\" or \"alpha\""}},
        problem_case{"target_option", "{}", {{"--target", "1,2"}}, {"--target needs X,Y,Z"}},
        problem_case{"target_in_the_file", R"({"camera": {"target": [1, 2]}})", {},
                     {"run.camera: \"target\" must be 3 numbers"}},
        problem_case{"size_option", "{}", {{"--size", "64x48x2"}},
                     {"--size needs WIDTHxHEIGHT, each from 1 to 8192 (e.g. 512x512)"}},
        problem_case{"width_in_the_file", R"({"width": 8193})", {},
                     {"run: \"width\" must be a whole number of pixels from 1 to 8192"}},
        problem_case{"camera_key_misspelt", R"({"camera": {"fv": 20}})", {},
                     {"run.camera: unknown key \"fv\" (known: target, distance, azimuth, elevation, fov)"}},
        problem_case{"two_options_for_one_thing", "{}", {{"--frame-delta", "0.1"}, {"--rate", "30"}},
                     {"--rate and --frame-delta set the same thing (seconds per frame = 1 / rate); give one"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
