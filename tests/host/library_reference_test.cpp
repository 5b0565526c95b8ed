// A library's reference file (<name>.reference.json beside <name>.so): how
// it is read, found beside the library the plug-in path picks, rendered by
// `qel-host list` in its three forms, and checked by `qel-host validate`.
// The libraries here are copies of the clean validation fixture (module
// 'test;validation;square': input size, output mesh) with a reference each.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command_output.h"
#include "core/library_reference.h"
#include "core/plugin_path.h"
#include "core/plugin_validation.h"
#include "scratch_dir.h"

namespace {

using namespace qel_host;
namespace fs = std::filesystem;

// The tests copy one sound plug-in into scratch folders under names of their choice, put a
// reference text beside it, and follow that text through the reader, the plug-in path, the listing
// and the validation. Tests of the reader alone write just the text and need no library. The
// copies are all the same module, so differences between two of them come from the name and the
// reference. The folders vanish with the objects that own them, so these must live until the last
// command or check that uses a path in them.
const std::string square_so = std::string(HOST_FIXTURE_PLUGIN_DIR) + "/validation/clean.so";

// Names exactly what the copied library declares, its one module and both parameters, so
// validation has nothing to add to it.
const char* const sound_reference = R"({"modules": {"test;validation;square": {
    "purpose": "A square in the plane z = 0.",
    "parameters": {"size": "Length of a side.", "mesh": "Two triangles."}}}})";

// A folder of square libraries: each named one with the reference text given
// ("" for none).
struct square_libraries {
    scratch_dir dir;
    // Returns the path of the copy, the form validate_plugin takes. The copy throws if the file
    // exists already, so a name can be used only once in a folder.
    std::string add(const std::string& name, const std::string& reference) const {
        fs::copy_file(square_so, dir.path / (name + ".so"));
        if (!reference.empty()) dir.write(name + ".reference.json", reference);
        return dir.str() + "/" + name + ".so";
    }
};

// The scratch folder is gone when this returns, so the tests look at what was read and not at the
// file.
reference_reading read_text(const std::string& text) {
    scratch_dir dir;
    dir.write("a.reference.json", text);
    return read_library_reference(dir.str() + "/a.reference.json");
}

// ---- reading ---------------------------------------------------------------

TEST(LibraryReference, ASoundFileGivesItsSentencesByModuleAndParameter) {
    const reference_reading r = read_text(sound_reference);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.sentences.module_purpose("test;validation;square"), "A square in the plane z = 0.");
    EXPECT_EQ(r.sentences.parameter_purpose("test;validation;square", "size"), "Length of a side.");
    // A parameter or module the file does not mention gives an empty text, not an error, so a
    // caller can ask about anything a library declares. The last check asks for a known parameter
    // name under an unknown module.
    EXPECT_EQ(r.sentences.parameter_purpose("test;validation;square", "colour"), "");
    EXPECT_EQ(r.sentences.module_purpose("test;validation;circle"), "");
    EXPECT_EQ(r.sentences.parameter_purpose("test;validation;circle", "size"), "");
}

TEST(LibraryReference, PurposeAndParametersMayEachBeLeftOut) {
    const reference_reading r = read_text(R"({"modules": {"a": {"parameters": {"x": "X."}}, "b": {"purpose": "B."}, "c": {}}})");
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.sentences.module_purpose("a"), "");
    EXPECT_EQ(r.sentences.parameter_purpose("a", "x"), "X.");
    EXPECT_EQ(r.sentences.module_purpose("b"), "B.");
    // The empty object "c" counts as well: a module may be listed with nothing said about it.
    EXPECT_EQ(r.sentences.modules.size(), 3u);
}

TEST(LibraryReference, NoFileIsNoSentencesAndNoProblem) {
    const reference_reading r = read_library_reference("/nonexistent/a.reference.json");
    // An absent file is told from a damaged one by this flag; the damaged cases below have it
    // true, with a problem.
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.problem, "");
    EXPECT_TRUE(r.sentences.modules.empty());
}

// Sentences reach a listing on one line, escaped and cut, whatever the file holds.
TEST(LibraryReference, SentencesAreKeptOnOneLineEscapedAndCut) {
    const std::string long_text(1500, 'a');
    // The raw string leaves the backslashes alone, so the newline, the escape character and the
    // accented letter are decoded by the JSON parser and arrive as real characters. The literal is
    // interrupted only to splice in the long text.
    const reference_reading r = read_text(R"({"modules": {"m": {"purpose": "two\nlines\u001b[2J  and caf\u00e9 \\ x",
                                          "parameters": {"long": ")" + long_text + R"("}}}})");
    ASSERT_EQ(r.problem, "");
    // The newline and the escape character each become a space, the two spaces before "and" become
    // one, the accented letter appears as its two UTF-8 bytes in hex, and the single backslash is
    // doubled, so that it cannot be taken for the start of such an escape.
    EXPECT_EQ(r.sentences.module_purpose("m"), "two lines [2J and caf\\xc3\\xa9 \\\\ x");
    // The first 1000 bytes are kept and the full length is stated, so a reader can tell that the
    // text was cut.
    EXPECT_EQ(r.sentences.parameter_purpose("m", "long"), std::string(1000, 'a') + "... (1500 bytes)");
}

struct damaged_case {
    const char* name;
    // A std::string and not a literal, because the text of the "too_large" case is put together at
    // run time.
    std::string text;
    const char* problem;  // part of the one problem line
};

// Keeps the parameter's text in reports to its short name; the default would print the bytes of
// the struct.
void PrintTo(const damaged_case& c, std::ostream* os) { *os << c.name; }

class DamagedReference : public ::testing::TestWithParam<damaged_case> {};

TEST_P(DamagedReference, IsOneProblemAndNoSentences) {
    const reference_reading r = read_text(GetParam().text);
    EXPECT_TRUE(r.found);
    EXPECT_NE(r.problem.find(GetParam().problem), std::string::npos) << r.problem;
    // This matters most for "parameter_not_a_text", whose key contains a real newline once parsed:
    // the message must show it escaped.
    EXPECT_EQ(r.problem.find('\n'), std::string::npos) << r.problem;
    // One bad entry discards the whole file; no sentences are kept from the parts that were sound.
    EXPECT_TRUE(r.sentences.modules.empty());
}

// Byte positions count from 1 and point past the end when the text stops early: the 13 bytes of
// "not_json" give 14, and the empty file gives 1. A null purpose is an error, although leaving the
// key out is not. "too_large" is valid JSON followed by spaces, 15 bytes over the limit, so its
// size is the only reason to refuse it.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedReference,
    ::testing::Values(
        damaged_case{"not_json", "{\"modules\": {", "is not JSON (at byte 14)"},
        damaged_case{"empty", "", "is not JSON (at byte 1)"},
        damaged_case{"not_an_object", "[1, 2]", "is not a reference: the file is a list, not an object with \"modules\""},
        damaged_case{"unknown_key", R"({"modules": {}, "module": {}})",
                     "is not a reference: 'module' is not a key of the file (\"modules\")"},
        damaged_case{"modules_not_an_object", R"({"modules": ["m"]})",
                     "'modules' is a list, not an object of modules by module path"},
        damaged_case{"module_not_an_object", R"({"modules": {"m": "M."}})",
                     "'modules' -> 'm' is a text, not an object with \"purpose\" and \"parameters\""},
        damaged_case{"misspelt_module_key", R"({"modules": {"m": {"paramters": {}}}})",
                     "'modules' -> 'm' -> 'paramters' is not a key of a module (\"purpose\", \"parameters\")"},
        damaged_case{"purpose_not_a_text", R"({"modules": {"m": {"purpose": null}}})",
                     "'modules' -> 'm' -> 'purpose' is null, not a text"},
        damaged_case{"parameters_not_an_object", R"({"modules": {"m": {"parameters": ["x"]}}})",
                     "'modules' -> 'm' -> 'parameters' is a list, not an object of texts by parameter name"},
        damaged_case{"parameter_not_a_text", R"({"modules": {"m": {"parameters": {"x\n": 3}}}})",
                     "'modules' -> 'm' -> 'parameters' -> 'x\\n' is a number, not a text"},
        damaged_case{"too_large", "{\"modules\": {}}" + std::string(largest_reference_file, ' '),
                     "is larger than 1024 KiB"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LibraryReference, AFolderInItsPlaceCannotBeRead) {
    scratch_dir dir;
    fs::create_directory(dir.path / "a.reference.json");
    const reference_reading r = read_library_reference(dir.str() + "/a.reference.json");
    // Found means that something is at that place, even if it is not a readable file; only then
    // can there be a problem to report.
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.problem, "cannot be read");
}

// ---- found beside the library the path picks ------------------------------

TEST(LibraryReference, IsTheFileBesideTheLibraryThePathPicks) {
    // Only the final ".so" is replaced; the other dots belong to the library's name.
    EXPECT_EQ(reference_file_of("/p/mesh.generators.shapes.so"), "/p/mesh.generators.shapes.reference.json");
    square_libraries first, second;
    first.add("a", "");
    first.add("b", sound_reference);
    second.add("a", sound_reference);  // shadowed by first/a.so: its reference is not a's
    plugin_path path;
    path.add(first.dir.str());
    path.add(second.dir.str());
    const std::vector<located_library> libs = path.libraries();
    // Three files but two names: the copy of "a" in the second folder is hidden by the one in the
    // first, which was added to the path earlier.
    ASSERT_EQ(libs.size(), 2u);
    // Stays empty although the second folder has a reference for "a", since a reference is looked
    // for only beside the file that was picked.
    EXPECT_EQ(libs[0].reference, "");
    EXPECT_EQ(libs[1].reference, first.dir.str() + "/b.reference.json");

    // An entry of the path may also be a single library file, and its reference is then found in
    // the folder of that file.
    plugin_path single;
    single.add(second.dir.str() + "/a.so");
    EXPECT_EQ(single.libraries().at(0).reference, second.dir.str() + "/a.reference.json");
}

// ---- qel-host list ----------------------------------------------------------

command_output run_list(const std::string& arguments) {
    return run_command(std::string(QEL_HOST_PROGRAM) + " list " + arguments);
}

TEST(ListWithReference, TextMarkdownAndJsonShowTheSentences) {
    square_libraries libs;
    libs.add("described", sound_reference);
    libs.add("bare", "");

    const command_output text = run_list("--plugins " + libs.dir.str());
    EXPECT_EQ(text.status, 0) << text.out;
    // Each text spans the line break between an entry and its sentence, so the sentence has to
    // follow directly, indented deeper than the entry. The second and third literals are joined
    // into one by the compiler.
    for (const char* line : {"      A square in the plane z = 0.\n", "      in  size : float  default 1\n"
                                                                     "          Length of a side.\n",
                             "      out mesh : mesh\n          Two triangles.\n"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
    EXPECT_EQ(text.out.find("qel-host: warning"), std::string::npos) << text.out;

    const command_output markdown = run_list("--markdown --plugins " + libs.dir.str());
    // Both libraries hold the same module under the same heading, so the search is limited to what
    // follows the heading of the described one.
    const std::string section = markdown.out.substr(markdown.out.find("\n## described\n"));
    EXPECT_NE(section.find("### `test;validation;square`\n\nA square in the plane z = 0.\n"), std::string::npos)
        << section;
    EXPECT_NE(section.find("| in | `size` | float | `1` |  | Length of a side. |\n"), std::string::npos) << section;

    // Standard error is thrown away inside the group, so that only the JSON document reaches the
    // parser.
    const command_output json = run_command("{ " + std::string(QEL_HOST_PROGRAM) + " list --json --plugins " +
                                            libs.dir.str() + " 2>/dev/null; }");
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    // The name is checked before the index is relied on: "bare" comes first in the listing
    // although it was added second.
    ASSERT_EQ(doc["libraries"][0]["name"], "bare");
    const nlohmann::json& bare = doc["libraries"][0]["modules"][0];
    // A missing sentence is null in the JSON, not an empty text, so a program can tell it from a
    // real one.
    EXPECT_TRUE(bare["purpose"].is_null());
    EXPECT_TRUE(bare["parameters"][0]["purpose"].is_null());
    ASSERT_EQ(doc["libraries"][1]["name"], "described");
    const nlohmann::json& described = doc["libraries"][1]["modules"][0];
    EXPECT_EQ(described["purpose"], "A square in the plane z = 0.");
    // Parameter 0 is the input "size" and parameter 1 the output "mesh", the same order as in the
    // text listing.
    EXPECT_EQ(described["parameters"][0]["purpose"], "Length of a side.");
    EXPECT_EQ(described["parameters"][1]["purpose"], "Two triangles.");
}

TEST(ListWithReference, ADamagedFileIsOneWarningAndTheLibraryIsListedWithoutSentences) {
    square_libraries libs;
    libs.add("damaged", R"({"modules": {"test;validation;square": {"purpose": 1}}})");
    const command_output r = run_list("--plugins " + libs.dir.str());
    // A damaged reference costs the sentences but not the listing, so the exit status stays 0.
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string warning = "qel-host: warning: the reference file " + libs.dir.str() +
                                "/damaged.reference.json is not a reference: 'modules' -> 'test;validation;square' "
                                "-> 'purpose' is a number, not a text; 'damaged' is listed without its sentences\n";
    EXPECT_NE(r.out.find(warning), std::string::npos) << r.out;
    // Starts one character after the beginning of the warning just found, so that one is not
    // matched again and only a second warning would be.
    EXPECT_EQ(r.out.find("qel-host: warning", r.out.find(warning) + 1), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("damaged (1 module)  from " + libs.dir.str() + "/damaged.so\n"), std::string::npos) << r.out;
    // The line of the output follows that of the input directly, which shows that no sentence, not
    // even an empty one, was printed between them.
    EXPECT_NE(r.out.find("      in  size : float  default 1\n      out mesh"), std::string::npos) << r.out;
}

// ---- qel-host validate ------------------------------------------------------

TEST(ValidateReference, ASoundOrAbsentReferenceAddsNothing) {
    square_libraries libs;
    // The library itself raises no problems, so a line here could come only from the reference.
    EXPECT_TRUE(validate_plugin(libs.add("described", sound_reference), {}).empty());
    EXPECT_TRUE(validate_plugin(libs.add("bare", ""), {}).empty());
}

TEST(ValidateReference, EveryModuleOrParameterTheLibraryDoesNotDeclareIsOneLine) {
    square_libraries libs;
    // Two of the four parameters, "sise" and "colour", are not declared, and neither is the second
    // module; "size" and "mesh" are and must raise no line.
    const std::string file = libs.add("misnamed", R"({"modules": {
        "test;validation;square": {"parameters": {"size": "Side.", "sise": "Side.", "mesh": "Mesh.", "colour": "C."}},
        "test;validation;circle": {"purpose": "A circle."}}})");
    const std::vector<std::string> problems = validate_plugin(file, {});
    const std::string square = "module 'test;validation;square', which the module does not declare";
    // The order is part of the check: "colour" comes before "sise" although the file has them the
    // other way round, and the undeclared module comes after the parameters of the declared one.
    EXPECT_EQ(problems, (std::vector<std::string>{
                            file + ": misnamed.reference.json names parameter 'colour' of " + square,
                            file + ": misnamed.reference.json names parameter 'sise' of " + square,
                            file + ": misnamed.reference.json names module 'test;validation;circle', which the "
                                   "library does not declare"}));
}

TEST(ValidateReference, ADamagedReferenceIsOneLineNamingIt) {
    square_libraries libs;
    const std::string file = libs.add("damaged", "{\"modules\": {");
    // The line opens with the library's full path and then gives the reference by file name alone.
    // The damage is the same as in the "not_json" case, hence the same byte.
    EXPECT_EQ(validate_plugin(file, {}),
              std::vector<std::string>{file + ": damaged.reference.json is not JSON (at byte 14)"});
}

// A module whose life ends before it says what it is cannot be told apart
// from a missing one, so no described module is called missing then; the
// parameters of the modules that did declare are still checked.
TEST(ValidateReference, NoModuleIsCalledMissingWhenAModuleFailedBeforeDescribing) {
    scratch_dir dir;
    const std::string file = dir.str() + "/faulty.so";
    fs::copy_file(std::string(HOST_FIXTURE_PLUGIN_DIR) + "/faulty_modules.so", file);
    // The first module throws before it has described itself, so its entry cannot be checked. The
    // second does describe itself, and its misspelt parameter must still be reported.
    dir.write("faulty.reference.json", R"({"modules": {"test;faults;describe_throws": {"purpose": "Throws."},
                                           "test;faults;compute_throws": {"parameters": {"sise": "Side."}}}})");
    const std::vector<std::string> problems = validate_plugin(file, {});
    size_t parameter_lines = 0;
    // Validation also has things to say about the faulty modules themselves, so the lines are
    // searched instead of being compared as a whole list.
    for (const std::string& line : problems) {
        EXPECT_EQ(line.find("names module"), std::string::npos) << line;
        // The comparison adds 1 for each line that matches, so the check below fails both when the
        // parameter is missed and when it is reported twice.
        parameter_lines += line.find("names parameter 'sise' of module 'test;faults;compute_throws'") != std::string::npos;
    }
    EXPECT_EQ(parameter_lines, 1u) << ::testing::PrintToString(problems);
}

}  // namespace
