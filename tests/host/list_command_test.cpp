// The qel-host program's list command, run as a user runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// What one run leaves behind: the exit code and everything written to standard output. The status
// is -1 when the pipe cannot be opened or the child did not exit normally, a value no exit code
// can have.
struct run_result {
    int status;
    std::string out;
};

// popen hands the text to the shell, so the shell splits and expands `arguments`: a path with a
// space in it would arrive as two arguments. Standard error is dropped, and a test sees a failure
// only through the status and the output.
run_result run(const std::string& arguments) {
    const std::string command = std::string(QEL_HOST_PROGRAM) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, {}};
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // pclose waits for the child, so it comes after the loop has read to the end of the output.
    // Closing the pipe earlier would cut off a child that is still writing.
    const int status = pclose(pipe);
    // The wait status is not the exit code itself: on Linux an exit with 1 arrives as 256, and
    // WEXITSTATUS turns it back into 1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(ListCommand, JsonDescribesEveryLibraryAndFailsTheStatusOnErrors) {
    const run_result r = run(std::string("list --json --plugins ") + HOST_FIXTURE_PLUGIN_DIR);
    EXPECT_EQ(r.status, 1);  // the fixtures fail on purpose
    // parse throws on malformed text, which fails the test. So the output must be one whole JSON
    // document even when the status is 1.
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    // --plugins comes first; the build's own plug-in folder follows it.
    EXPECT_EQ(doc["plugin_path"][0], HOST_FIXTURE_PLUGIN_DIR);
    EXPECT_EQ(doc["plugin_path"][1], QEL_PLUGIN_DIR);
    // An assertion, because `doc` is const: operator[] on a const json adds no missing element,
    // and an index past the end is undefined behaviour. Entries 0 and 3 are read below.
    ASSERT_EQ(doc["libraries"].size(), 6u);
    const auto& faulty = doc["libraries"][0];
    EXPECT_EQ(faulty["name"], "faulty_modules");
    EXPECT_TRUE(faulty["error"].is_null());
    const auto& module = faulty["modules"][0];
    EXPECT_EQ(module["identifier"], "test;faults;compute_throws");
    EXPECT_EQ(module["component_kind"], "mesh:small");
    const auto& size = module["parameters"][0];
    EXPECT_EQ(size["direction"], "input");
    EXPECT_EQ(size["name"], "size");
    EXPECT_EQ(size["type"], "float");
    EXPECT_EQ(size["type_code"], 6);
    // The default is an array of components even for a single float, so a bare 1.0 would not
    // match.
    EXPECT_EQ(size["default"], nlohmann::json::array({1.0}));
    EXPECT_EQ(size["listed"], true);
    EXPECT_EQ(size["group_path"], nlohmann::json::array());
    // A parameter without a default to show carries null, not an empty array.
    EXPECT_TRUE(module["parameters"][1]["default"].is_null());
    EXPECT_EQ(faulty["path"], std::string(HOST_FIXTURE_PLUGIN_DIR) + "/faulty_modules.so");
    // A library that cannot be opened keeps its place in the list, with `error` filled in. Index 3
    // depends on the order of the list, which the name check confirms.
    const auto& no_create = doc["libraries"][3];
    EXPECT_EQ(no_create["name"], "no_create_export");
    EXPECT_FALSE(no_create["error"].is_null());
}

TEST(ListCommand, TextNamesEachLibraryAndModule) {
    const run_result r = run(std::string("list --plugins ") + HOST_FIXTURE_PLUGIN_DIR);
    // Only fragments are searched for, so the lines between them may change without breaking this
    // test. The whole output is printed when one is absent.
    EXPECT_NE(r.out.find("faulty_modules (8 modules)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[0] test;faults;compute_throws  (mesh:small)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("no_create_export: error: "), std::string::npos) << r.out;
}

// The checked-in reference is what the command prints for the libraries of
// this build.
TEST(ListCommand, TheCheckedInReferenceIsCurrent) {
    const run_result r = run(std::string("list --markdown --plugins ") + QEL_PLUGIN_DIR);
    ASSERT_EQ(r.status, 0);
    // Binary mode keeps the bytes as they are stored, since the comparison is exact. A file that
    // cannot be opened reads as an empty string and then differs from the printed list.
    std::ifstream in(std::string(QEL_SOURCE_DIR) + "/docs/modules.md", std::ios::binary);
    const std::string checked_in((std::istreambuf_iterator<char>(in)), {});
    // Compared inside EXPECT_TRUE so that a mismatch prints the instruction below and not both
    // documents in full.
    EXPECT_TRUE(r.out == checked_in)
        << "docs/modules.md is out of date; regenerate it from the source folder with\n"
           "  build/host/qel-host list --markdown --plugins build/plugins > docs/modules.md";
}

// Each parameter with its default where one means something, the hint in
// words and what it does; texts on their own lines, without escapes.
TEST(ListCommand, TextShowsHintsAndPurposesAndOnlyMeaningfulDefaults) {
    const run_result r = run(std::string("list --plugins ") + QEL_PLUGIN_DIR);
    ASSERT_EQ(r.status, 0);
    // The leading spaces and the closing newline are part of each match, so they fix the
    // indentation and that nothing follows on the line. The smooth=-1 text has no newline and may
    // go on.
    for (const char* line : {
             "description: Makes particles randomly differ in size.\n",
             "      in  strength : float ?min=0  default 1\n",
             "          min=0: a host offers values from 0 up; a lower value is used as it is, with a warning\n",
             "      in  num_rays : float ?smooth=-1  default 40\n",
             "          smooth=-1: changes reach the module at once",
             "          Wind velocity, in distance per second of frame time.\n",
             "      out mesh : mesh\n",
             "      in  in_particlesystem : particlesystem\n",
             "      in  texture : texture  flags ab\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    // The first entry is a backslash followed by the letter n, two characters: it would appear if
    // a line break in a text were printed as an escape.
    for (const char* absent : {"\\n", "default mesh", "default particle system", "default none"})
        EXPECT_EQ(r.out.find(absent), std::string::npos) << absent;
}

TEST(ListCommand, JsonNamesEveryField) {
    const run_result r = run(std::string("list --json --plugins ") + QEL_PLUGIN_DIR);
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    for (const auto& lib : doc["libraries"])
        for (const auto& module : lib["modules"])
            for (const auto& p : module["parameters"]) {
                // The two flags are separate booleans in JSON, while the text form writes them
                // together, as in "flags ab".
                EXPECT_FALSE(p.contains("flags"));
                EXPECT_TRUE(p["declare_flag_a"].is_boolean());
                EXPECT_TRUE(p["declare_flag_b"].is_boolean());
                EXPECT_TRUE(p["purpose"].is_string()) << p["name"];  // every module here has its sentences
            }
}

// The program and its list carry the one version the CMake project declares.
TEST(ListCommand, VersionIsTheProjectsInBothPlaces) {
    const run_result version = run("--version");
    EXPECT_EQ(version.status, 0);
    // The whole output is compared, so --version prints this one line and nothing else.
    EXPECT_EQ(version.out, std::string("qel-host ") + QEL_PROJECT_VERSION + "\n");
    const run_result listed = run(std::string("list --json --plugins ") + QEL_PLUGIN_DIR);
    EXPECT_EQ(nlohmann::json::parse(listed.out)["version"], QEL_PROJECT_VERSION);
}

// Status 2 keeps a wrong command line apart from status 1, which a list with failed libraries
// gives.
TEST(ListCommand, UnknownOptionsAndMissingValuesAreUsageErrors) {
    EXPECT_EQ(run("list --json --markdown").status, 2);
    EXPECT_EQ(run("list --jsn").status, 2);
    // --plugins stands last here, so there is no value for it to take.
    EXPECT_EQ(run("list --plugins").status, 2);
    EXPECT_EQ(run("frobnicate").status, 2);
    // A folder that does not exist counts as a usage error, not as an empty list.
    EXPECT_EQ(run("list --plugins /nonexistent/dir").status, 2);
}

}  // namespace
